/*
 * Writes signed X.509 v2 certificate revocation lists. build_crl checks its parts and encodes each
 * revoked entry and the CRL extensions into plain byte vectors. It computes the TBSCertList length
 * in advance so its header is written once, signs those bytes with the key, and wraps TBS,
 * algorithm and signature in the outer SEQUENCE. build_ca_crl fills crl_parts from a CA's issuer
 * record and derives the authority key identifier from the public key when none is stored. crl_pem
 * renders the DER as PEM text.
 */
#include "x509/write/crl_writer.h"

#include <ctime>

#include "der/der_buffer.h"
#include "der/der_builder.h"
#include "der/der_reader.h"
#include "der/der_tags.h"
#include "der/der_time.h"
#include "der/oids.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/pem_writer.h"
#include "x509/write/result_codes.h"
#include "x509/write/sign_alg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_header(Bytes& out, std::uint8_t tag, std::uint64_t length) {
    // write_der_header fills the tag and length bytes; only the der_header_size(length) bytes it
    // used are appended.
    std::uint8_t header[10];
    write_der_header(tag, length, header);
    out.insert(out.end(), header, header + der_header_size(length));
}

void put_element(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content) {
    put_header(out, tag, content.size());
    put(out, content);
}

std::uint64_t element_size(std::uint64_t content) {
    return der_header_size(content) + content;
}

bool positive_integer(std::span<const std::uint8_t> content) {
    // Requires a minimal DER INTEGER with a clear top bit, so negative serials and CRL numbers are
    // refused.
    return der::minimal_integer(content) && (content[0] & 0x80) == 0;
}

// UTCTime before 2050, GeneralizedTime from then on (RFC 5280 5.1.2.4).
void put_time(Bytes& out, std::int64_t seconds) {
    const std::string text = der_time_text(utc_instant_from(static_cast<std::time_t>(seconds)));
    // A 13-character text is the YYMMDDHHMMSSZ UTCTime form; any other length is tagged
    // GeneralizedTime.
    put_element(out, text.size() == 13 ? der::kUtcTime : der::kGeneralizedTime, text_span(text));
}

// The entry's crlEntryExtensions: reasonCode, then invalidityDate (always
// GeneralizedTime, RFC 5280 5.3.2).
void put_entry_extensions(Bytes& out, const crl_entry& entry) {
    Bytes list;
    if (entry.reason) {
        // The reason code fits in one content byte of an ENUMERATED.
        const std::uint8_t value[] = {der::kEnumerated, 0x01,
                                      static_cast<std::uint8_t>(*entry.reason)};
        Bytes ext;
        put_element(ext, der::kOid, oid::kCrlReason);
        put_element(ext, der::kOctetString, value);
        put_element(list, der::kSequence, ext);
    }
    if (entry.invalidity) {
        const std::string text = der_generalized_time_text(
            utc_instant_from(static_cast<std::time_t>(*entry.invalidity)));
        Bytes time;
        put_element(time, der::kGeneralizedTime, text_span(text));
        Bytes ext;
        put_element(ext, der::kOid, oid::kInvalidityDate);
        put_element(ext, der::kOctetString, time);
        put_element(list, der::kSequence, ext);
    }
    // An entry with neither field carries no crlEntryExtensions element.
    if (!list.empty())
        put_element(out, der::kSequence, list);
}

// An entry is written only if its serial is positive and, when it has a reason, that reason has a
// known text.
bool writable(const crl_entry& entry) {
    if (!positive_integer(entry.serial))
        return false;
    // removeFromCRL belongs to delta CRLs, which this writer does not make.
    return !entry.reason || (!der::revocation_reason_text(*entry.reason).empty() &&
                             *entry.reason != der::RevocationReason::remove_from_crl);
}

} // namespace

std::vector<std::uint8_t> unsigned_integer_content(std::uint64_t value) {
    Bytes out;
    // Bytes are taken most significant first; leading zero bytes are skipped, but the last byte is
    // always kept, so 0 gives {0x00}.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<std::uint8_t>(value >> shift);
        if (out.empty() && byte == 0 && shift > 0)
            continue;
        // A leading zero byte keeps a value with its top bit set positive: 0x80 gives {0x00,
        // 0x80}, while 0x1234 gives {0x12, 0x34}.
        if (out.empty() && byte >= 0x80)
            out.push_back(0);
        out.push_back(byte);
    }
    return out;
}

std::int32_t build_crl(const crl_parts& parts, const keys::PrivateKey& key,
                       std::vector<std::uint8_t>* out) {
    der_builder algorithm;
    // The key must be able to sign with the requested algorithm; a known algorithm alone is not
    // enough.
    if (!signature_algorithm(parts.algorithm, &algorithm) || !keys::can_sign(key, parts.algorithm))
        return kSignSchemeUnknown;
    // Equal times are accepted; only a nextUpdate before thisUpdate is refused.
    if (!positive_integer(parts.crl_number) || parts.next_update < parts.this_update)
        return kCrlBadInput;

    // The entries, one after another; a revoked entry is rarely over 80 bytes.
    Bytes entries;
    entries.reserve(parts.entries.size() * 80);
    Bytes entry;
    for (const crl_entry& e : parts.entries) {
        // One unwritable entry fails the whole CRL, and nothing is written to out.
        if (!writable(e))
            return kCrlBadInput;
        // entry is reused across iterations so it keeps its capacity.
        entry.clear();
        put_element(entry, der::kInteger, e.serial);
        put_time(entry, e.revoked_at);
        put_entry_extensions(entry, e);
        put_element(entries, der::kSequence, entry);
    }

    // crlExtensions: authorityKeyIdentifier and cRLNumber, neither critical.
    Bytes extensions;
    {
        Bytes key_id, aki, number;
        put_element(key_id, der::context_primitive(0), parts.authority_key_id);
        Bytes aki_value;
        put_element(aki_value, der::kSequence, key_id);
        put_element(aki, der::kOid, oid::kAuthorityKeyIdentifier);
        put_element(aki, der::kOctetString, aki_value);
        Bytes number_value;
        put_element(number_value, der::kInteger, parts.crl_number);
        put_element(number, der::kOid, oid::kCrlNumber);
        put_element(number, der::kOctetString, number_value);
        Bytes list;
        // The authority key identifier is left out when none is given; the CRL number is always
        // written.
        if (!parts.authority_key_id.empty())
            put_element(list, der::kSequence, aki);
        put_element(list, der::kSequence, number);
        Bytes sequence;
        put_element(sequence, der::kSequence, list);
        put_element(extensions, der::context_constructed(0), sequence);
    }

    Bytes head;
    // INTEGER 1 marks a v2 CRL, which is needed for the extensions.
    const std::uint8_t version2[] = {der::kInteger, 0x01, 0x01};
    put(head, version2);
    put(head, algorithm.bytes());
    // The issuer Name is copied in as already-encoded bytes.
    put(head, parts.issuer);
    put_time(head, parts.this_update);
    put_time(head, parts.next_update);

    // An empty list leaves revokedCertificates out (RFC 5280 5.1.2.6).
    const std::uint64_t revoked_size = entries.empty() ? 0 : element_size(entries.size());
    // Sizes are summed first so the SEQUENCE header can go before the content without a second
    // copy.
    const std::uint64_t tbs_content = head.size() + revoked_size + extensions.size();
    Bytes tbs;
    tbs.reserve(element_size(tbs_content));
    put_header(tbs, der::kSequence, tbs_content);
    put(tbs, head);
    if (!entries.empty())
        put_element(tbs, der::kSequence, entries);
    put(tbs, extensions);
    // Frees the entries' memory before signing, since tbs now holds a copy.
    Bytes().swap(entries);

    std::vector<std::uint8_t> signature;
    if (const std::int32_t rc = keys::sign_message(key, parts.algorithm, tbs, &signature); rc != 0)
        return rc;
    // The BIT STRING content is one unused-bits byte plus the signature.
    const std::uint64_t bits = 1 + signature.size();
    const std::uint64_t outer = tbs.size() + algorithm.size() + element_size(bits);
    // out is cleared only after signing has succeeded, so every failure leaves it as it was.
    out->clear();
    out->reserve(element_size(outer));
    put_header(*out, der::kSequence, outer);
    put(*out, tbs);
    put(*out, algorithm.bytes());
    put_header(*out, der::kBitString, bits);
    out->push_back(der::kNoUnusedBits);
    put(*out, signature);
    return 0;
}

std::int32_t build_ca_crl(const crl_issuer& issuer, const keys::PrivateKey& key,
                          std::int64_t this_update, std::int64_t next_update,
                          std::span<const std::uint8_t> number, std::span<const crl_entry> entries,
                          std::vector<std::uint8_t>* out) {
    std::array<std::uint8_t, 20> computed{};
    crl_parts parts;
    parts.algorithm = issuer.algorithm;
    parts.issuer = issuer.name;
    parts.authority_key_id = issuer.subject_key_id;
    // computed is declared outside the branch because the span points into it until build_crl
    // returns.
    if (parts.authority_key_id.empty()) {
        computed = key_identifier(issuer.subject_public_key);
        parts.authority_key_id = computed;
    }
    parts.this_update = this_update;
    parts.next_update = next_update;
    parts.crl_number = number;
    parts.entries = entries;
    return build_crl(parts, key, out);
}

std::string crl_pem(std::span<const std::uint8_t> der) {
    return pem_text(der, kPemCrl);
}
