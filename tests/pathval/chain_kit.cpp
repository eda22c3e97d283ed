/*
 * Builds throwaway certificates and chains for path-validation tests by driving the openssl
 * command line inside one temporary folder that lasts for the process, and asks outside verifiers
 * (openssl verify, python3-cryptography's verifier, certtool) whether they accept a chain. Keys,
 * certificate requests and certificates are each cached in static maps keyed by what was asked
 * for, so repeating a request returns the files already made. kit_cert writes a small `openssl ca`
 * configuration per certificate and signs either with the issuer's key or by self-signing. The DER
 * helpers split a certificate into its fields so kit_resigned can edit the to-be-signed part and
 * sign it again.
 */
#include "pathval/chain_kit.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "support/command.h"

namespace {

// Owns the unique temporary folder: mkdtemp creates it, and the destructor removes it with
// everything inside, ignoring errors so teardown never throws.
struct SharedFolder {
    std::string path;
    SharedFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "certivane-pathval-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer of
        // pattern; path takes the rewritten name.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~SharedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Wraps a word in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen); for example it's becomes 'it'\''s'.
std::string quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

const std::string kOpenssl = CERTIVANE_OPENSSL;

// Truncates or creates the file and throws if the stream failed at any point, including the write
// itself.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Does no error check, so a missing or unreadable file comes back as an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "YYYYMMDDHHMMSSZ" for now plus some days.
std::string date_from_now(int days) {
    // One day is 86400 seconds; a negative count gives a past date, which lets plans build
    // certificates that are already expired or not yet valid.
    const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm fields{};
    // gmtime_r gives UTC fields, which is what the trailing Z in the format claims.
    gmtime_r(&t, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &fields);
    return text;
}

// True for an IPv4 or IPv6 literal; 16 bytes is enough room for either address form.
bool is_ip(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

} // namespace

// The folder is a function-local static, so it is made on the first call, shared by every later
// caller, and removed at program exit.
const std::string& kit_root() {
    static SharedFolder folder;
    return folder.path;
}

std::string kit_folder(const std::string& name) {
    const std::string path = kit_root() + "/" + name;
    std::filesystem::create_directories(path);
    return path;
}

// Takes "kind:slot", for example "p256:leaf", and returns the path keys/p256-leaf.key, generating
// the key only the first time; the mutex guards the cache, and returned references stay valid
// because std::map never moves its elements.
const std::string& chain_key(const std::string& kind_slot) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = made.find(kind_slot);
    if (found != made.end())
        return found->second;
    const std::string kind = kind_slot.substr(0, kind_slot.find(':'));
    // Without a colon, the first substr takes the whole string and this one starts past the end,
    // so it throws std::out_of_range.
    std::string slot = kind_slot.substr(kind.size() + 1);
    const std::string path = kit_folder("keys") + "/" + kind + "-" + slot + ".key";
    // An unknown kind reaches the throw branch before any openssl command runs, so no file is
    // written for it.
    const std::string algorithm =
        kind == "rsa"       ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
        : kind == "rsa1536" ? "-algorithm RSA -pkeyopt rsa_keygen_bits:1536"
        : kind == "p256"    ? "-algorithm EC -pkeyopt ec_paramgen_curve:P-256"
        : kind == "p384"    ? "-algorithm EC -pkeyopt ec_paramgen_curve:P-384"
        : kind == "p192"    ? "-algorithm EC -pkeyopt ec_paramgen_curve:P-192"
        : kind == "dsa"     ? "-paramfile " + quote(kit_folder("keys") + "/dsa.params")
                            : throw std::runtime_error("unknown key kind " + kind);
    // DSA parameters are generated again for each new DSA slot into the one shared dsa.params, and
    // they must exist before genpkey reads them through -paramfile.
    if (kind == "dsa")
        run_command(kOpenssl +
                    " genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 "
                    "-out " +
                    quote(kit_folder("keys") + "/dsa.params") + " 2>/dev/null");
    run_command(kOpenssl + " genpkey " + algorithm + " -out " + quote(path) + " 2>/dev/null");
    return made.emplace(kind_slot, path).first->second;
}

namespace {

// A request for each key, made once: `openssl ca -subj` gives each
// certificate its own subject.
const std::string& key_request(const std::string& key) {
    // The request is written next to its key as key + ".csr"; its placeholder subject never
    // reaches a certificate.
    static std::map<std::string, std::string> made;
    const auto found = made.find(key);
    if (found != made.end())
        return found->second;
    const std::string path = key + ".csr";
    run_command(kOpenssl + " req -new -key " + quote(key) + " -subj /CN=request -out " +
                quote(path) + " 2>&1");
    return made.emplace(key, path).first->second;
}

// Serials count up in hex from 0x1000, so the first call gives "1000" and the next "1001"; each is
// unique within the process.
std::string fresh_serial() {
    static int counter = 0x1000;
    std::ostringstream hex;
    hex << std::hex << counter++;
    return hex.str();
}

} // namespace

KitCert kit_cert(const std::string& folder, const std::string& name, const CertPlan& plan) {
    // The same certificate asked for again (a root several cases share) is
    // the one already made.
    static std::map<std::string, KitCert> made;
    // Every plan field goes into the cache key, with the issuer identified by its PEM path, so two
    // plans differing in any field produce separate certificates.
    const std::string identity =
        plan.subject + "|" + plan.key + "|" + (plan.issuer ? plan.issuer->pem : "") + "|" +
        plan.ext + "|" + std::to_string(plan.start_days) + "|" + std::to_string(plan.end_days) +
        "|" + plan.md + "|" + (plan.pss ? "pss" : "") + "|" + plan.serial;
    const auto found = made.find(identity);
    if (found != made.end())
        return found->second;
    // The key comes from chain_key, so two certificates naming the same key slot share one private
    // key.
    KitCert out{folder + "/" + name + ".pem", chain_key(plan.key), plan.subject};
    const std::string work = folder + "/" + name + ".work";
    std::filesystem::create_directories(work);
    // Each certificate gets its own empty database and serial file, so openssl ca never sees an
    // earlier issuance and never rejects a repeat.
    write_text(work + "/index.txt", "");
    write_text(work + "/serial", (plan.serial.empty() ? fresh_serial() : plan.serial) + "\n");
    // An empty policy section requires no subject fields, unique_subject=no allows repeated names,
    // and copy_extensions=none ignores the request's extensions; section [x] holds plan.ext and is
    // the one named by -extensions.
    write_text(work + "/ca.cnf", "[ca]\ndefault_ca = kit\n[kit]\ndatabase = " + work +
                                     "/index.txt\nnew_certs_dir = " + work + "\nserial = " + work +
                                     "/serial\ndefault_md = " + plan.md +
                                     "\npolicy = any\nunique_subject = no\ncopy_extensions = "
                                     "none\n[any]\n[x]\n" +
                                     plan.ext + "\n");
    // -subj replaces the request's subject, and -preserveDN keeps its fields in the order given
    // instead of reordering them by policy.
    std::string command = kOpenssl + " ca -batch -notext -preserveDN -utf8 -config " +
                          quote(work + "/ca.cnf") + " -in " + quote(key_request(out.key)) +
                          " -subj " + quote(plan.subject) + " -out " + quote(out.pem) +
                          " -startdate " + date_from_now(plan.start_days) + " -enddate " +
                          date_from_now(plan.end_days) + " -extfile " + quote(work + "/ca.cnf") +
                          " -extensions x -md " + plan.md;
    // A plan without an issuer is signed by its own key; otherwise the issuer's certificate and
    // key sign it.
    if (plan.issuer == nullptr)
        command += " -selfsign -keyfile " + quote(out.key);
    else
        command += " -cert " + quote(plan.issuer->pem) + " -keyfile " + quote(plan.issuer->key);
    // PSS padding uses a salt as long as the digest.
    if (plan.pss)
        command += " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest";
    run_command(command + " 2>&1");
    return made.emplace(identity, out).first->second;
}

// The extra text is appended unchanged, so each line it holds must be a complete openssl extension
// line.
std::string root_ext(const std::string& extra) {
    return "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
           "subjectKeyIdentifier=hash\n" +
           extra;
}

// Adds an authority key identifier, which a root omits because it would only point at itself.
std::string ca_ext(const std::string& extra) {
    return root_ext("authorityKeyIdentifier=keyid:always\n" + extra);
}

// The subjectAltName line appears only for a non-empty san, which uses openssl config syntax such
// as DNS:host or IP:address.
std::string leaf_ext(const std::string& san, const std::string& extra) {
    std::string ext = "basicConstraints=critical,CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth,clientAuth\n"
                      "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";
    if (!san.empty())
        ext += "subjectAltName=" + san + "\n";
    return ext + extra;
}

// Concatenates the PEM files in the order given into one file under folder and returns its path.
std::string kit_bundle(const std::string& folder, const std::string& name,
                       const std::vector<std::string>& pems) {
    std::string text;
    for (const std::string& pem : pems)
        text += read_text(pem);
    const std::string path = folder + "/" + name;
    write_text(path, text);
    return path;
}

// The signature BIT STRING is the certificate's last element, so the byte nine from the end falls
// inside it for any signature longer than eight bytes; flipping one bit keeps the certificate
// parseable but breaks its signature.
std::string kit_altered_signature(const std::string& folder, const std::string& pem) {
    const std::string stem = folder + "/" + std::filesystem::path(pem).stem().string();
    run_command(kOpenssl + " x509 -in " + quote(pem) + " -outform DER -out " +
                quote(stem + ".der"));
    std::string der = read_text(stem + ".der");
    der[der.size() - 9] = static_cast<char>(der[der.size() - 9] ^ 0x20);
    write_text(stem + "-altered.der", der);
    const std::string out = stem + "-altered.pem";
    run_command(kOpenssl + " x509 -inform DER -in " + quote(stem + "-altered.der") + " -out " +
                quote(out));
    return out;
}

// Accepted means openssl verify exited with 0; said receives its combined output, and -x509_strict
// adds strict certificate checks.
bool openssl_trusts(const OracleCall& call, std::string* said) {
    std::string command = kOpenssl + " verify -x509_strict -CAfile " + quote(call.anchors);
    if (!call.untrusted.empty()) {
        // The untrusted certificates are concatenated into one file beside the target because
        // -untrusted takes a single file.
        const std::string bundle = call.target + ".untrusted";
        std::string text;
        for (const std::string& pem : call.untrusted)
            text += read_text(pem);
        write_text(bundle, text);
        command += " -untrusted " + quote(bundle);
    }
    if (call.purpose == "server")
        command += " -purpose sslserver";
    else if (call.purpose == "client")
        command += " -purpose sslclient";
    if (!call.host.empty())
        command += (is_ip(call.host) ? " -verify_ip " : " -verify_hostname ") + quote(call.host);
    // Extra options are appended unquoted, so one entry may carry several words.
    for (const std::string& extra : call.openssl_extra)
        command += " " + extra;
    int status = -1;
    *said = run_command(command + " " + quote(call.target) + " 2>&1", &status);
    return status == 0;
}

const std::string& webpki_python() {
    // Debian 12's python3-cryptography (38) predates the verifier (42), so
    // the first python3 that has it: the build's, then the one on the PATH.
    static const std::string found = [] {
        // The build's python3 is tried before the one on the PATH; an empty result makes
        // python_webpki_trusts refuse every call.
        for (const std::string& python : {std::string(CERTIVANE_PYTHON), std::string("python3")}) {
            int status = -1;
            run_command(quote(python) + " -c 'import cryptography.x509.verification' 2>/dev/null",
                        &status);
            if (status == 0)
                return python;
        }
        return std::string();
    }();
    return found;
}

// python3-cryptography's verifier (cryptography.x509.verification), which
// follows the web PKI's profile; a server is asked about by its host.
bool python_webpki_trusts(const OracleCall& call, std::string* said) {
    // The script is written once per process; it reads the target's first certificate, then the
    // anchors, host, purpose and any untrusted files, prints OK and exits 0 on success, or prints
    // the exception and exits 1.
    static const std::string script = [] {
        const std::string path = kit_folder("python") + "/webpki_verify.py";
        write_text(path, R"(import datetime, ipaddress, sys
from cryptography import x509
from cryptography.x509.verification import DNSName, IPAddress, PolicyBuilder, Store

def load(path):
    return x509.load_pem_x509_certificates(open(path, "rb").read())

try:
    target = load(sys.argv[1])[0]
    store = Store(load(sys.argv[2]))
    host, purpose = sys.argv[3], sys.argv[4]
    untrusted = [c for p in sys.argv[5:] for c in load(p)]
    builder = PolicyBuilder().store(store).time(datetime.datetime.now(datetime.timezone.utc))
    if purpose == "client":
        builder.build_client_verifier().verify(target, untrusted)
    else:
        try:
            subject = IPAddress(ipaddress.ip_address(host))
        except ValueError:
            subject = DNSName(host)
        builder.build_server_verifier(subject).verify(target, untrusted)
    print("OK")
except Exception as e:
    print("refused:", type(e).__name__, e)
    sys.exit(1)
)");
        return path;
    }();
    std::string command = webpki_python();
    // Reporting the missing verifier as a refusal with its reason keeps the caller's result and
    // message together.
    if (command.empty()) {
        *said = "no python3 with cryptography.x509.verification";
        return false;
    }
    // -W ignore keeps Python warnings out of said, and the words follow the order the script reads
    // from sys.argv.
    for (const std::string& word : {std::string("-W"), std::string("ignore"), script, call.target,
                                    call.anchors, call.host, call.purpose})
        command.append(" ").append(quote(word));
    for (const std::string& pem : call.untrusted)
        command.append(" ").append(quote(pem));
    int status = -1;
    *said = run_command(command + " 2>&1", &status);
    return status == 0;
}

bool certtool_trusts(const OracleCall& call, std::string* said) {
    // certtool reads the whole chain from one file, so the target comes first and the untrusted
    // certificates follow.
    std::string chain = read_text(call.target);
    for (const std::string& pem : call.untrusted)
        chain += read_text(pem);
    const std::string chain_file = call.target + ".chain";
    write_text(chain_file, chain);
    std::string command = "certtool --verify --load-ca-certificate " + quote(call.anchors) +
                          " --infile " + quote(chain_file);
    // These OIDs are the serverAuth and clientAuth extended key usages.
    if (call.purpose == "server")
        command += " --verify-purpose 1.3.6.1.5.5.7.3.1";
    else if (call.purpose == "client")
        command += " --verify-purpose 1.3.6.1.5.5.7.3.2";
    if (!call.host.empty())
        command += " --verify-hostname " + quote(call.host);
    int status = -1;
    *said = run_command(command + " 2>&1", &status);
    return status == 0;
}

namespace {

// One TLV at pos (definite lengths only): its whole size.
std::size_t tlv_size(const Der& der, std::size_t pos) {
    // In long form the low seven bits give the count of big-endian length bytes; for example 30 82
    // 01 0A gives a header of 4, a length of 266 and a size of 270.
    if (pos + 2 > der.size())
        throw std::runtime_error("truncated DER");
    std::size_t length = der[pos + 1];
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = (length << 8) | der.at(pos + 2 + i);
        header += count;
    }
    // The whole element must fit in the buffer, otherwise a truncated input would yield a child
    // running past the end.
    if (pos + header + length > der.size())
        throw std::runtime_error("truncated DER");
    return header + length;
}

// Assumes a one-byte tag; a long-form length adds its count of length bytes, so 30 82 gives 4.
std::size_t header_size(const Der& der) {
    return der.at(1) & 0x80 ? 2 + (der[1] & 0x7Fu) : 2;
}

} // namespace

// Uses the shortest length form up to three length bytes; for example 300 content bytes give the
// header 82 01 2C.
Der der_tlv(unsigned char tag, const Der& content) {
    Der out{tag};
    const std::size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
    } else if (n < 0x10000) {
        out.insert(out.end(),
                   {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    } else {
        out.insert(out.end(), {0x83, static_cast<unsigned char>(n >> 16),
                               static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Splits the content of one constructed element into its child elements in order, skipping the
// outer header.
std::vector<Der> der_children(const Der& tlv) {
    std::vector<Der> out;
    for (std::size_t pos = header_size(tlv); pos < tlv.size();) {
        const std::size_t size = tlv_size(tlv, pos);
        out.emplace_back(tlv.begin() + static_cast<std::ptrdiff_t>(pos),
                         tlv.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
    }
    return out;
}

// Splits the certificate into tbsCertificate, signatureAlgorithm and signature, lets change edit
// the tbs fields and the outer algorithm, then rebuilds and signs with SHA-256; a valid result
// needs outer to match SHA-256 and the issuer key's type.
std::string kit_resigned(const std::string& folder, const std::string& name, const std::string& pem,
                         const std::string& issuer_key,
                         const std::function<void(std::vector<Der>& tbs, Der& outer)>& change) {
    const std::string stem = folder + "/" + name;
    run_command(kOpenssl + " x509 -in " + quote(pem) + " -outform DER -out " +
                quote(stem + ".orig.der"));
    const std::string original = read_text(stem + ".orig.der");
    const std::vector<Der> cert = der_children(Der(original.begin(), original.end()));
    std::vector<Der> tbs = der_children(cert.at(0));
    // Only the outer algorithm is kept; the old signature is discarded and recomputed over the
    // edited fields.
    Der outer = cert.at(1);
    change(tbs, outer);
    Der body;
    for (const Der& field : tbs)
        body.insert(body.end(), field.begin(), field.end());
    const Der new_tbs = der_tlv(0x30, body);
    write_text(stem + ".tbs", std::string(new_tbs.begin(), new_tbs.end()));
    run_command(kOpenssl + " dgst -sha256 -sign " + quote(issuer_key) + " -out " +
                quote(stem + ".sig") + " " + quote(stem + ".tbs"));
    const std::string sig = read_text(stem + ".sig");
    // The leading zero byte is the BIT STRING's count of unused bits.
    Der bits{0x00};
    bits.insert(bits.end(), sig.begin(), sig.end());
    Der whole = new_tbs;
    whole.insert(whole.end(), outer.begin(), outer.end());
    const Der bit_string = der_tlv(0x03, bits);
    whole.insert(whole.end(), bit_string.begin(), bit_string.end());
    const Der out = der_tlv(0x30, whole);
    // Armoured here: openssl may refuse to read what it is asked to judge.
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    // Encodes three bytes as four characters; a final group of one or two bytes is padded with two
    // or one '='.
    for (std::size_t i = 0; i < out.size(); i += 3) {
        const unsigned v = (static_cast<unsigned>(out[i]) << 16) |
                           (i + 1 < out.size() ? static_cast<unsigned>(out[i + 1]) << 8 : 0u) |
                           (i + 2 < out.size() ? static_cast<unsigned>(out[i + 2]) : 0u);
        base64 += digits[(v >> 18) & 63];
        base64 += digits[(v >> 12) & 63];
        base64 += i + 1 < out.size() ? digits[(v >> 6) & 63] : '=';
        base64 += i + 2 < out.size() ? digits[v & 63] : '=';
    }
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    // PEM bodies are broken into lines of 64 characters.
    for (std::size_t i = 0; i < base64.size(); i += 64)
        text += base64.substr(i, 64) + "\n";
    text += "-----END CERTIFICATE-----\n";
    write_text(stem + ".pem", text);
    return stem + ".pem";
}
