/*
 * Holds one row per signature algorithm, indexed by its enumerator, and uses it in both
 * directions. Reading goes through sig_alg_from_der: it parses an AlgorithmIdentifier, finds the
 * row by OID, then checks the parameters that row allows. The PSS rows share one OID, so
 * read_pss_params picks among them from the parameters. Writing goes through sig_alg_der, which
 * returns identifiers encoded at compile time by small constexpr builders. hash_length links the
 * two, since read_pss_params compares the salt against it.
 */
#include "der/sig_algs.h"

#include <array>

#include "der/der_reader.h"
#include "der/der_tags.h"
#include "der/oids.h"

namespace x509 {

namespace {

constexpr std::string_view kPssText = "RSA-PSS (PKCS#1)";

// Row order must match the enumeration, and rows_in_order checks this at compile time. The unknown
// row's empty OID keeps sig_alg_by_oid from ever matching it.
constexpr SigAlgDetails kTable[] = {
    {SigAlg::unknown, {}, SigParams::absent, "UNKNOWN", HashAlg::none, SigScheme::none, false},
    {SigAlg::rsa_pkcs1_md2, oid::kMd2WithRsa, SigParams::null_or_absent, "RSA with MD2 (PKCS#1)",
     HashAlg::md2, SigScheme::rsa_pkcs1, false},
    {SigAlg::rsa_pkcs1_md4, oid::kMd4WithRsa, SigParams::null_or_absent, "RSA with MD4 (PKCS#1)",
     HashAlg::md4, SigScheme::rsa_pkcs1, false},
    {SigAlg::rsa_pkcs1_md5, oid::kMd5WithRsa, SigParams::null_or_absent, "RSA with MD5 (PKCS#1)",
     HashAlg::md5, SigScheme::rsa_pkcs1, false},
    {SigAlg::rsa_pkcs1_sha1, oid::kSha1WithRsa, SigParams::null_or_absent, "RSA with SHA1 (PKCS#1)",
     HashAlg::sha1, SigScheme::rsa_pkcs1, false},
    {SigAlg::rsa_pkcs1_sha224, oid::kSha224WithRsa, SigParams::null_or_absent,
     "RSA with SHA224 (PKCS#1)", HashAlg::sha224, SigScheme::rsa_pkcs1, false},
    {SigAlg::rsa_pkcs1_sha256, oid::kSha256WithRsa, SigParams::null_or_absent,
     "RSA with SHA256 (PKCS#1)", HashAlg::sha256, SigScheme::rsa_pkcs1, true},
    {SigAlg::rsa_pkcs1_sha384, oid::kSha384WithRsa, SigParams::null_or_absent,
     "RSA with SHA384 (PKCS#1)", HashAlg::sha384, SigScheme::rsa_pkcs1, true},
    {SigAlg::rsa_pkcs1_sha512, oid::kSha512WithRsa, SigParams::null_or_absent,
     "RSA with SHA512 (PKCS#1)", HashAlg::sha512, SigScheme::rsa_pkcs1, true},
    {SigAlg::rsa_pss_sha256, oid::kRsassaPss, SigParams::pss, kPssText, HashAlg::sha256,
     SigScheme::rsa_pss, true},
    {SigAlg::rsa_pss_sha384, oid::kRsassaPss, SigParams::pss, kPssText, HashAlg::sha384,
     SigScheme::rsa_pss, true},
    {SigAlg::rsa_pss_sha512, oid::kRsassaPss, SigParams::pss, kPssText, HashAlg::sha512,
     SigScheme::rsa_pss, true},
    {SigAlg::rsa_pss_other, oid::kRsassaPss, SigParams::pss, kPssText, HashAlg::none,
     SigScheme::rsa_pss, false},
    {SigAlg::ecdsa_sha1, oid::kEcdsaWithSha1, SigParams::absent, "ECDSA with SHA1", HashAlg::sha1,
     SigScheme::ecdsa, false},
    {SigAlg::ecdsa_sha224, oid::kEcdsaWithSha224, SigParams::absent, "ECDSA with SHA224",
     HashAlg::sha224, SigScheme::ecdsa, false},
    {SigAlg::ecdsa_sha256, oid::kEcdsaWithSha256, SigParams::absent, "ECDSA with SHA256",
     HashAlg::sha256, SigScheme::ecdsa, true},
    {SigAlg::ecdsa_sha384, oid::kEcdsaWithSha384, SigParams::absent, "ECDSA with SHA384",
     HashAlg::sha384, SigScheme::ecdsa, true},
    {SigAlg::ecdsa_sha512, oid::kEcdsaWithSha512, SigParams::absent, "ECDSA with SHA512",
     HashAlg::sha512, SigScheme::ecdsa, true},
    {SigAlg::dsa_sha1, oid::kDsaWithSha1, SigParams::absent, "DSA with SHA1", HashAlg::sha1,
     SigScheme::dsa, false},
    {SigAlg::dsa_sha224, oid::kDsaWithSha224, SigParams::absent, "DSA with SHA224 (PKCS#1)",
     HashAlg::sha224, SigScheme::dsa, false},
    {SigAlg::dsa_sha256, oid::kDsaWithSha256, SigParams::absent, "DSA with SHA256 (PKCS#1)",
     HashAlg::sha256, SigScheme::dsa, false},
    {SigAlg::ed25519, oid::kEd25519, SigParams::absent, "EdDSA with Curve25519", HashAlg::none,
     SigScheme::eddsa, false},
    {SigAlg::ed448, oid::kEd448, SigParams::absent, "EdDSA with Curve448", HashAlg::none,
     SigScheme::eddsa, false},
};

// The rows are in the order of the enumeration, so that an id is its index.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i)
            return false;
    return true;
}
// Fails the build if a row is inserted or moved, since sig_alg_details indexes the table by id.
static_assert(rows_in_order());

// The writer's identifiers. PKCS#1 v1.5: { OID, NULL }.
template <std::size_t N> constexpr std::array<std::uint8_t, 15> pkcs1_der(const oid::Bytes<N>& o) {
    // The lengths are fixed for a nine-byte OID: 2 + 9 for the OID and 2 for NULL give 13 content
    // bytes, and the tag and length bring the total to 15.
    std::array<std::uint8_t, 15> out{der::kSequence, 13, der::kOid, 9};
    for (std::size_t i = 0; i < 9; ++i)
        out[4 + i] = o[i];
    out[13] = der::kNull;
    out[14] = 0;
    return out;
}

// RSASSA-PSS with the hash, MGF1 with the same hash and a salt of the hash's
// length. trailerField 1 is its DEFAULT, which DER leaves out; strict
// verifiers (the web PKI's) accept only the encodings without it.
constexpr std::array<std::uint8_t, 67> pss_der(const oid::Bytes<9>& hash, std::uint8_t salt) {
    // Sizes traced for nine-byte OIDs: a hash identifier is 2 + 11 + 2 = 15, and [0] wraps it in
    // 17. MGF1's sequence holds 11 + 15 = 26, and [1] makes that 30. [2] with a one-byte INTEGER
    // is 5, so 17 + 30 + 5 = 52. Adding the algorithm OID's 11 and the params header's 2 gives 65,
    // and the outer header makes 67.
    std::array<std::uint8_t, 67> out{};
    std::size_t n = 0;
    const auto put = [&](std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            out[n++] = b;
    };
    const auto put_oid = [&](std::span<const std::uint8_t> o) {
        for (std::uint8_t b : o)
            out[n++] = b;
    };
    const auto put_hash = [&] {
        put({der::kSequence, 13, der::kOid, 9});
        put_oid(hash);
        put({der::kNull, 0});
    };
    put({der::kSequence, 65, der::kOid, 9});
    put_oid(oid::kRsassaPss);
    put({der::kSequence, 52, der::context_constructed(0), 15});
    put_hash();
    put({der::context_constructed(1), 28, der::kSequence, 26, der::kOid, 9});
    put_oid(oid::kMgf1);
    put_hash();
    // The salt is written as a single content byte, so it must be below 128 to stay a positive
    // INTEGER; 32, 48 and 64 are.
    put({der::context_constructed(2), 3, der::kInteger, 1, salt});
    return out;
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N + 4> bare_der(const oid::Bytes<N>& o) {
    // Holds only the OID, with no parameters, as the absent rows require. A single length byte
    // holds N + 2 only while it stays below 128.
    std::array<std::uint8_t, N + 4> out{der::kSequence, static_cast<std::uint8_t>(N + 2), der::kOid,
                                        static_cast<std::uint8_t>(N)};
    for (std::size_t i = 0; i < N; ++i)
        out[4 + i] = o[i];
    return out;
}

// Built at compile time. sig_alg_der returns spans over these, so they must have static storage.
constexpr auto kPkcs1Sha256 = pkcs1_der(oid::kSha256WithRsa);
constexpr auto kPkcs1Sha384 = pkcs1_der(oid::kSha384WithRsa);
constexpr auto kPkcs1Sha512 = pkcs1_der(oid::kSha512WithRsa);
constexpr auto kPssSha256 = pss_der(oid::kSha256, 32);
constexpr auto kPssSha384 = pss_der(oid::kSha384, 48);
constexpr auto kPssSha512 = pss_der(oid::kSha512, 64);
constexpr auto kEcdsaSha256 = bare_der(oid::kEcdsaWithSha256);
constexpr auto kEcdsaSha384 = bare_der(oid::kEcdsaWithSha384);
constexpr auto kEcdsaSha512 = bare_der(oid::kEcdsaWithSha512);

using Bytes = std::span<const std::uint8_t>;

// A hash AlgorithmIdentifier inside PSS parameters: { OID, NULL or absent }
// (RFC 4055 asks to accept both). False when it is not well-formed.
bool read_hash_identifier(der::Reader outer, HashAlg* hash) {
    der::Tlv seq, id;
    // outer must hold exactly this SEQUENCE and nothing after it.
    if (outer.read(der::kSequence, &seq) != der::Fault::none || outer.finish() != der::Fault::none)
        return false;
    der::Reader in = outer.inside(seq);
    if (in.read(der::kOid, &id) != der::Fault::none || !der::valid_oid(in.content(id)))
        return false;
    // After the OID only a zero-length NULL may follow; anything else, or any further element, is
    // rejected.
    if (!in.empty()) {
        der::Tlv null;
        if (in.read(der::kNull, &null) != der::Fault::none || null.length != 0 ||
            in.finish() != der::Fault::none)
            return false;
    }
    // A well-formed but unlisted hash OID still returns true, with HashAlg::none, and
    // read_pss_params then ends at rsa_pss_other.
    const Bytes o = in.content(id);
    *hash = oid::equals(o, oid::kSha1)     ? HashAlg::sha1
            : oid::equals(o, oid::kSha224) ? HashAlg::sha224
            : oid::equals(o, oid::kSha256) ? HashAlg::sha256
            : oid::equals(o, oid::kSha384) ? HashAlg::sha384
            : oid::equals(o, oid::kSha512) ? HashAlg::sha512
                                           : HashAlg::none;
    return true;
}

// RSASSA-PSS-params. Every field is read strictly; an explicit default (the
// writer's trailerField 1, a peer's explicit sha1) is read as its value.
// False for a malformed structure; otherwise the row: one of the three
// verifiable ones, or rsa_pss_other.
bool read_pss_params(der::Reader params, SigAlg* out) {
    der::Tlv seq;
    if (params.read(der::kSequence, &seq) != der::Fault::none ||
        params.finish() != der::Fault::none)
        return false;
    der::Reader fields = params.inside(seq);
    // The RFC 4055 defaults are SHA-1, MGF1 with SHA-1, salt 20 and trailer 1; a field that is
    // absent keeps its default.
    HashAlg hash = HashAlg::sha1;
    HashAlg mgf_hash = HashAlg::sha1;
    bool mgf1 = true;
    std::uint32_t salt = 20;
    std::uint32_t trailer = 1;
    der::Tlv field;
    // Fields are optional but must come in order [0] to [3]. A field that is out of order or
    // unknown is left unread, which makes the finish check below fail.
    if (fields.next_is(der::context_constructed(0))) {
        if (fields.read(&field) != der::Fault::none ||
            !read_hash_identifier(fields.inside(field), &hash))
            return false;
    }
    if (fields.next_is(der::context_constructed(1))) {
        der::Tlv mgf, mgf_oid;
        if (fields.read(&field) != der::Fault::none)
            return false;
        der::Reader wrapper = fields.inside(field);
        if (wrapper.read(der::kSequence, &mgf) != der::Fault::none ||
            wrapper.finish() != der::Fault::none)
            return false;
        der::Reader in = wrapper.inside(mgf);
        if (in.read(der::kOid, &mgf_oid) != der::Fault::none ||
            !der::valid_oid(in.content(mgf_oid)))
            return false;
        // Another mask function is accepted if it has at most one parameter element, but it clears
        // mgf1, so the result is rsa_pss_other.
        mgf1 = oid::equals(in.content(mgf_oid), oid::kMgf1);
        if (mgf1) {
            if (!read_hash_identifier(in, &mgf_hash))
                return false;
        } else {
            der::Tlv any;
            if (!in.empty() &&
                (in.read(&any) != der::Fault::none || in.finish() != der::Fault::none))
                return false;
        }
    }
    // n = 2 is the salt and n = 3 the trailer field. Each is one INTEGER inside its explicit tag,
    // and a value small_unsigned refuses rejects the whole identifier.
    for (std::uint8_t n = 2; n <= 3; ++n) {
        if (!fields.next_is(der::context_constructed(n)))
            continue;
        der::Tlv value;
        if (fields.read(&field) != der::Fault::none)
            return false;
        der::Reader wrapper = fields.inside(field);
        if (wrapper.read(der::kInteger, &value) != der::Fault::none ||
            wrapper.finish() != der::Fault::none)
            return false;
        std::uint32_t* target = n == 2 ? &salt : &trailer;
        if (!der::small_unsigned(wrapper.content(value), target))
            return false;
    }
    if (fields.finish() != der::Fault::none)
        return false;

    *out = SigAlg::rsa_pss_other;
    // Example: SHA-256, MGF1 with SHA-256 and salt 32 give rsa_pss_sha256. The same with salt 20
    // stays rsa_pss_other. Empty parameters also stay rsa_pss_other, because their defaults use
    // SHA-1.
    if (mgf1 && mgf_hash == hash && trailer == 1 && salt == hash_length(hash)) {
        if (hash == HashAlg::sha256)
            *out = SigAlg::rsa_pss_sha256;
        else if (hash == HashAlg::sha384)
            *out = SigAlg::rsa_pss_sha384;
        else if (hash == HashAlg::sha512)
            *out = SigAlg::rsa_pss_sha512;
    }
    // Structurally valid parameters return true even when the row is rsa_pss_other.
    return true;
}

} // namespace

std::span<const SigAlgDetails> sig_alg_table() {
    return kTable;
}

const SigAlgDetails& sig_alg_details(SigAlg id) {
    const auto index = static_cast<std::size_t>(id);
    // Ids past the table fall back to row 0, the unknown row. Indexing by id works only because
    // rows_in_order holds.
    return index < std::size(kTable) ? kTable[index] : kTable[0];
}

const SigAlgDetails* sig_alg_by_oid(std::span<const std::uint8_t> oid_content) {
    // A linear scan that returns the first match, so the PSS OID yields rsa_pss_sha256's row.
    // sig_alg_from_der uses that row only to learn that parameters must be read.
    for (const SigAlgDetails& row : kTable)
        if (!row.oid.empty() && oid::equals(oid_content, row.oid))
            return &row;
    return nullptr;
}

bool sig_alg_from_der(std::span<const std::uint8_t> identifier, SigAlg* out) {
    if (identifier.size() > UINT32_MAX)
        return false;
    der::Reader top(identifier);
    der::Tlv seq, id;
    // The identifier must be one SEQUENCE that fills the whole span.
    if (top.read(der::kSequence, &seq) != der::Fault::none || top.finish() != der::Fault::none)
        return false;
    der::Reader in = top.inside(seq);
    if (in.read(der::kOid, &id) != der::Fault::none || !der::valid_oid(in.content(id)))
        return false;
    // Copied before the parameter is consumed, so read_pss_params starts at the parameter element
    // itself.
    const der::Reader params = in;
    der::Tlv param;
    const bool has_params = !in.empty();
    // At most one parameter element may follow the OID.
    if (has_params && (in.read(&param) != der::Fault::none || in.finish() != der::Fault::none))
        return false;

    const SigAlgDetails* row = sig_alg_by_oid(in.content(id));
    // An unlisted OID is not an error: it returns true with SigAlg::unknown, and its parameter is
    // not checked further.
    if (row == nullptr) {
        *out = SigAlg::unknown;
        return true;
    }
    switch (row->params) {
    case SigParams::null_or_absent:
        // A parameter that is not an empty NULL is rejected; an absent one passes.
        if (has_params && (param.tag != der::kNull || param.length != 0))
            return false;
        *out = row->id;
        return true;
    case SigParams::absent:
        if (has_params)
            return false;
        *out = row->id;
        return true;
    // The row found by OID is not used here, because read_pss_params sets *out from the
    // parameters.
    case SigParams::pss:
        // A signature's PSS identifier always carries its parameters.
        return has_params && read_pss_params(params, out);
    }
    // Reached only for a params value outside the three enumerators.
    return false;
}

std::span<const std::uint8_t> sig_alg_der(SigAlg id) {
    // Exactly the nine rows marked verifiable have encodings. Every other id, including the weak
    // hashes and rsa_pss_other, gives an empty span.
    switch (id) {
    case SigAlg::rsa_pkcs1_sha256:
        return kPkcs1Sha256;
    case SigAlg::rsa_pkcs1_sha384:
        return kPkcs1Sha384;
    case SigAlg::rsa_pkcs1_sha512:
        return kPkcs1Sha512;
    case SigAlg::rsa_pss_sha256:
        return kPssSha256;
    case SigAlg::rsa_pss_sha384:
        return kPssSha384;
    case SigAlg::rsa_pss_sha512:
        return kPssSha512;
    case SigAlg::ecdsa_sha256:
        return kEcdsaSha256;
    case SigAlg::ecdsa_sha384:
        return kEcdsaSha384;
    case SigAlg::ecdsa_sha512:
        return kEcdsaSha512;
    default:
        return {};
    }
}

std::uint32_t hash_length(HashAlg hash) {
    switch (hash) {
    case HashAlg::md2:
    case HashAlg::md4:
    case HashAlg::md5:
        return 16;
    case HashAlg::sha1:
        return 20;
    case HashAlg::sha224:
        return 28;
    case HashAlg::sha256:
        return 32;
    case HashAlg::sha384:
        return 48;
    case HashAlg::sha512:
        return 64;
    case HashAlg::none:
        break;
    }
    // Returns zero for none, which read_pss_params compares against the salt. Its later branches
    // still keep an unknown hash from becoming a verifiable PSS row.
    return 0;
}

} // namespace x509
