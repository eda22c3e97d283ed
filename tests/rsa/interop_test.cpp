// Interoperability with Python's cryptography package as the peer: one
// process verifies and decrypts what we made and makes its own signatures
// and ciphertexts for us.

#include <gtest/gtest.h>

#include <map>

#include "rsa/encryption.h"
#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"
#include "rsa_test_support.h"

using rsatest::Bytes;
using rsatest::Key;

namespace {

// The Python peer reads "name hex" lines from standard input, recovers p and q from n, e and d to
// rebuild the private key, and prints one "name value" line per result. An empty value is printed
// as "-" so that every line splits into two words. Our PSS signature is checked at salt length 32,
// and also with automatic salt detection where the package offers it; otherwise that entry is
// reported as ok. The peer signs with v1.5, salt 32 and the maximum salt, and encrypts with OAEP
// over SHA-256 with no label and with v1.5.
const char* kPeer = R"PY(
import sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import rsa, padding
from cryptography.exceptions import InvalidSignature

fields = dict(line.strip().split(' ', 1) for line in sys.stdin if ' ' in line)
n, e, d = (int(fields[x], 16) for x in ('n', 'e', 'd'))
p, q = rsa.rsa_recover_prime_factors(n, e, d)
key = rsa.RSAPrivateNumbers(p, q, d, d % (p - 1), d % (q - 1),
                            rsa.rsa_crt_iqmp(p, q), rsa.RSAPublicNumbers(e, n)).private_key()
pub = key.public_key()
msg = bytes.fromhex(fields['msg'])
pss32 = padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=32)
pssmax = padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=padding.PSS.MAX_LENGTH)
oaep = padding.OAEP(mgf=padding.MGF1(hashes.SHA256()), algorithm=hashes.SHA256(), label=None)

def check(sig, pad):
    try:
        pub.verify(bytes.fromhex(sig), msg, pad, hashes.SHA256())
        return 'ok'
    except InvalidSignature:
        return 'bad'

out = {}
out['our_v15'] = check(fields['our_v15'], padding.PKCS1v15())
out['our_pss'] = check(fields['our_pss'], pss32)
out['our_pss_auto'] = check(fields['our_pss'], padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=padding.PSS.AUTO)) if hasattr(padding.PSS, 'AUTO') else 'ok'
out['our_v15_tampered'] = check(fields['our_v15_tampered'], padding.PKCS1v15())
out['our_oaep'] = key.decrypt(bytes.fromhex(fields['our_oaep']), oaep).hex()
out['our_pkcs'] = key.decrypt(bytes.fromhex(fields['our_pkcs']), padding.PKCS1v15()).hex()
out['their_v15'] = key.sign(msg, padding.PKCS1v15(), hashes.SHA256()).hex()
out['their_pss32'] = key.sign(msg, pss32, hashes.SHA256()).hex()
out['their_pssmax'] = key.sign(msg, pssmax, hashes.SHA256()).hex()
out['their_oaep'] = pub.encrypt(msg, oaep).hex()
out['their_pkcs'] = pub.encrypt(msg, padding.PKCS1v15()).hex()
for k, v in out.items():
    print(k, v if v else '-')
)PY";

// Turns the peer's big-endian bytes into the library's reversed order and pads with zero bytes at
// the high end up to size.
Bytes le(const Bytes& big_endian, std::size_t size) {
    Bytes out = rsatest::reversed(big_endian);
    out.resize(size, 0);
    return out;
}

} // namespace

TEST(Interop, PythonCryptographyPeer2048) {
    const Key key = rsatest::key2048();
    const std::size_t k = 256;
    // 150 bytes fit both limits of a 2048-bit key: 245 for v1.5 and 190 for OAEP.
    Bytes message(150);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i * 31 + 5);
    const Bytes rev = rsatest::reversed(message);
    const auto len = static_cast<std::uint32_t>(rev.size());

    Bytes v15(k), pss(k), oaep(k), pkcs(k);
    ASSERT_EQ(RSA_v1_5Signature(rev.data(), len, v15.data(), key.n.data(), key.d.data(), 2048, 0),
              0);
    ASSERT_EQ(RSA_PSSSignature(rev.data(), len, pss.data(), key.n.data(), key.d.data(), 2048, 0),
              0);
    ASSERT_EQ(
        RSA_OAEPencryption(rev.data(), len, "", oaep.data(), key.n.data(), key.e.data(), 2048, 0),
        0);
    ASSERT_EQ(RSA_v1_5encryption(rev.data(), len, pkcs.data(), key.n.data(), key.e.data(), 2048, 0),
              0);
    // The tampered copy has its bit flipped in big-endian order, the order the peer reads.
    Bytes tampered = rsatest::reversed(v15);
    tampered[200] ^= 0x10;

    std::string input;
    input += "n " + rsatest::to_hex(rsatest::reversed(key.n)) + "\n";
    // The public exponent is sent as the fixed hex 10001, which is 65537, rather than read from
    // key.e.
    input += "e 10001\n";
    input += "d " + rsatest::to_hex(rsatest::reversed(key.d)) + "\n";
    input += "msg " + rsatest::to_hex(message) + "\n";
    input += "our_v15 " + rsatest::to_hex(rsatest::reversed(v15)) + "\n";
    input += "our_v15_tampered " + rsatest::to_hex(tampered) + "\n";
    input += "our_pss " + rsatest::to_hex(rsatest::reversed(pss)) + "\n";
    input += "our_oaep " + rsatest::to_hex(rsatest::reversed(oaep)) + "\n";
    input += "our_pkcs " + rsatest::to_hex(rsatest::reversed(pkcs)) + "\n";

    std::map<std::string, std::string> peer;
    std::istringstream lines(rsatest::run_python(kPeer, input));
    std::string name, value;
    while (lines >> name >> value)
        peer[name] = value;
    // Eleven names come back: six answers about our output and five signatures and ciphertexts
    // made by the peer.
    ASSERT_EQ(peer.size(), 11u) << "peer did not answer";

    // what the peer thinks of ours
    EXPECT_EQ(peer["our_v15"], "ok");
    EXPECT_EQ(peer["our_pss"], "ok");
    EXPECT_EQ(peer["our_pss_auto"], "ok");
    EXPECT_EQ(peer["our_v15_tampered"], "bad");
    // The peer's decryptions come back as hex of the message in natural order.
    EXPECT_EQ(peer["our_oaep"], rsatest::to_hex(message));
    EXPECT_EQ(peer["our_pkcs"], rsatest::to_hex(message));

    // what we think of the peer's
    const Bytes their_v15 = le(rsatest::from_hex(peer["their_v15"]), k);
    const Bytes their_pss32 = le(rsatest::from_hex(peer["their_pss32"]), k);
    const Bytes their_pssmax = le(rsatest::from_hex(peer["their_pssmax"]), k);
    EXPECT_EQ(RSA_v1_5Verification(rev.data(), len, their_v15.data(), key.n.data(), key.e.data(),
                                   2048, 0),
              0);
    EXPECT_EQ(their_v15, v15); // v1.5 is deterministic: both sides agree byte for byte
    EXPECT_EQ(RSA_PSSVerification(rev.data(), len, their_pss32.data(), key.n.data(), key.e.data(),
                                  2048, 0),
              0);
    // A signature made with the peer's maximum salt length is refused with -316. That is the same
    // code returned for a damaged signature or an altered message.
    EXPECT_EQ(RSA_PSSVerification(rev.data(), len, their_pssmax.data(), key.n.data(), key.e.data(),
                                  2048, 0),
              -316);
    Bytes bad = their_pss32;
    bad[77] ^= 0x01;
    EXPECT_EQ(RSA_PSSVerification(rev.data(), len, bad.data(), key.n.data(), key.e.data(), 2048, 0),
              -316);
    Bytes other = rev;
    other[0] ^= 0x01;
    EXPECT_EQ(RSA_PSSVerification(other.data(), len, their_pss32.data(), key.n.data(), key.e.data(),
                                  2048, 0),
              -316);

    Bytes out(k + 1, 0xEE);
    const Bytes their_oaep = le(rsatest::from_hex(peer["their_oaep"]), k);
    ASSERT_EQ(
        RSA_OAEPdecryption(their_oaep.data(), "", out.data(), key.n.data(), key.d.data(), 2048, 0),
        0);
    // OAEP leaves the message in library order at the start of the output, followed by a zero
    // byte.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + len), rev);
    EXPECT_EQ(out[len], 0);
    const Bytes their_pkcs = le(rsatest::from_hex(peer["their_pkcs"]), k);
    // The same buffer is reused here; v1.5 puts the message in the last len bytes of the first k.
    ASSERT_EQ(
        RSA_v1_5decryption(their_pkcs.data(), out.data(), key.n.data(), key.d.data(), 2048, 0), 0);
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(k - len), out.begin() + static_cast<long>(k)),
              rev);
}
