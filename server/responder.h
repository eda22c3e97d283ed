#pragma once
// What `serve` answers: the CA certificate, the current CRL and OCSP. The
// revocation facts come through RevocationSource, so that the responder
// does not care where they are kept; what it signs, it signs ahead and
// keeps: the CRL until shortly before it expires or the revocations change,
// an OCSP answer per certificate until its status changes or half its
// lifetime has passed, so that a busy responder does not sign per request.
// (A request with a nonce is answered fresh: the nonce is signed.)

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "der/revocation_reason.h"
#include "der/sig_algs.h"
#include "keys/private_key.h"
#include "server/http.h"
#include "x509/read/cert_record.h"
#include "x509/write/crl_writer.h"
#include "x509/write/ocsp_writer.h"

namespace server {

struct SerialStatus {
    ocsp_cert_status status = ocsp_cert_status::unknown;
    std::int64_t revoked_at = 0;
    std::optional<der::RevocationReason> reason;
    bool operator==(const SerialStatus&) const = default;
};

// Where the revocation facts live (the CA's store). Called from the server's
// threads at once: implementations are thread-safe.
class RevocationSource {
  public:
    virtual ~RevocationSource() = default;
    // Good for a certificate the CA issued and has not revoked, revoked, or
    // unknown for a serial it never issued (INTEGER content).
    virtual SerialStatus status(std::span<const std::uint8_t> serial) = 0;
    // Every revoked certificate, for the CRL.
    virtual std::vector<crl_entry> revoked() = 0;
    // A number that changes whenever a revocation does (cheap to ask).
    virtual std::uint64_t revision() = 0;
    // The next CRL number, strictly above every earlier one (INTEGER content).
    virtual std::vector<std::uint8_t> next_crl_number() = 0;
};

// Who signs: the CA, or a delegated responder (its certificate issued by
// the CA for OCSP signing) for OCSP alone.
struct Signer {
    x509::Certificate ca;
    keys::PrivateKey ca_key;
    x509::SigAlg algorithm = x509::SigAlg::rsa_pkcs1_sha256;
    std::optional<x509::Certificate> responder;
    keys::PrivateKey responder_key;
    x509::SigAlg responder_algorithm = x509::SigAlg::rsa_pkcs1_sha256;
};

struct ResponderTimes {
    std::int64_t crl_seconds = 7 * 86400;
    std::int64_t ocsp_seconds = 86400;
};

class Responder {
  public:
    Responder(Signer signer, RevocationSource& source, ResponderTimes times);

    // Routes a request: GET /ca.crt, GET /crl, POST /ocsp, GET /ocsp/<base64>.
    HttpResponse handle(const HttpRequest& request);

    // The OCSP response to a DER request (always a response: errors too).
    std::vector<std::uint8_t> answer_ocsp(std::span<const std::uint8_t> request);

    // The current CRL (DER), signed again when it is due; its nextUpdate.
    std::vector<std::uint8_t> current_crl(std::int64_t* next_update);

    // Re-signs the CRL when it is due: the server calls this every minute.
    void refresh();

    // Signatures made so far (OCSP answers and CRLs): the tests see the cache.
    std::uint64_t signatures() const;

    // A new delegated responder (renewed by the server): answers signed from
    // now on are signed by it, none kept from the one before.
    void set_responder(x509::Certificate certificate, keys::PrivateKey key, x509::SigAlg algorithm);
    // The delegated responder's certificate, when answers are signed by one.
    std::optional<x509::Certificate> responder() const;

  private:
    struct CachedAnswer {
        SerialStatus status;
        std::int64_t produced_at = 0;
        std::vector<std::uint8_t> der;
    };
    std::int32_t sign_crl(std::int64_t now);
    // Who signs OCSP answers when it is not the CA; replaced whole, so that
    // an answer being signed keeps the one it started with.
    struct Delegate {
        x509::Certificate certificate;
        keys::PrivateKey key;
        x509::SigAlg algorithm = x509::SigAlg::rsa_pkcs1_sha256;
        std::vector<std::uint8_t> key_hash;
    };
    std::shared_ptr<const Delegate> delegate() const;
    std::int32_t sign_answer(std::span<const ocsp_single_answer> answers,
                             std::span<const std::uint8_t> nonce, std::int64_t now,
                             std::vector<std::uint8_t>* out);

    Signer signer_;
    RevocationSource& source_;
    ResponderTimes times_;
    std::vector<std::uint8_t> ca_key_hash_;
    std::vector<std::uint8_t> ca_name_sha1_, ca_key_sha1_, ca_name_sha256_, ca_key_sha256_;

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> crl_;
    std::int64_t crl_this_update_ = 0;
    std::int64_t crl_next_update_ = 0;
    std::uint64_t crl_revision_ = 0;
    std::map<std::string, CachedAnswer> answers_; // by the CertID's bytes
    std::shared_ptr<const Delegate> delegate_;
    std::uint64_t signatures_ = 0;
};

// Decodes the GET form of OCSP: the path after "/ocsp/", URL-encoded Base64.
// False for anything else.
bool ocsp_get_request(std::string_view path, std::vector<std::uint8_t>* der);

} // namespace server
