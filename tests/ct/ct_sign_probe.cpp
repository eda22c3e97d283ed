// Signing under valgrind's memcheck with every secret of the key marked as
// undefined (the ctgrind technique): memcheck then reports each conditional
// jump and each memory address that depends on a secret. Values the code
// makes public on purpose (the primes' bit lengths, the check's outcome, the
// finished signature) pass through the declassification hook, which marks
// them defined again. Run by ctest as
//     valgrind --error-exitcode=3 ct_sign_probe
// on every Montgomery kernel that valgrind's processor offers; without
// valgrind the probe just signs and checks the signature.

#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bignum/mont_select.h"
#include "bignum/secret.h"
#include "rsa/crt_key.h"
#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"

namespace {

// A 2048-bit key made by openssl, big-endian hex.
constexpr const char* kNHex = "973eecb63fbdc2d4170164b5fbec93054fcfb3f477956efb725c1ebaad8c56ac"
                              "94e9be4afdf5190723be02671434820544323c93a87ce90b208cd38006974c8f"
                              "ed569be440785e65e721a99d7973e72d554e2ba03aab6e7055b6e01972da9e30"
                              "e14ffd55e8372daf4d8a2313365b0cca89914c1078e313e3320a66a02c720ed9"
                              "d0ab8f00d4fc28b7d364a7656ac607598068ca8d174a7f5bd03485962c8a565a"
                              "ea9d33662ca482aa331ad03693bb0c8741e26306f37a532018600944ccdc43ff"
                              "727b7ccb10961ebd32152f6e817394638856446951dc4f2d386bcbe0fc9c242f"
                              "eb12222aa4a10d93f99372ba516769cb1635c45465b0105c8da38db1eb9d2749";
// The CRT values are half the modulus's size: 256 hex digits each, read into fields of bits / 16 =
// 128 bytes.
constexpr const char* kPHex = "ca9404a3d96e8cfd0fe9fdf4a217e186bef208776a8fd8812cfd2923f3a5b86a"
                              "0f941ae519ae4c794e8dbae6edaaebc724e5ff4dc699d47afe464a7c979c8fbd"
                              "3fc745e9a1e6c2f2c56dbebd15d07300f5f3d323694ac2309c8eb3c3dbe46124"
                              "01d737dc1a6be9153e7cf937fee12c8e1631c2d4358fe550f8a18627c1d25ac9";
constexpr const char* kQHex = "bf217987c69639ff012b3c602863d61b763ba57854e8e8071fabebc9627b33a1"
                              "c15c6211cc0eb9571e8b62daf7949aac23e34ed8deee5253bb556838f7ecb8f1"
                              "7640678c6b28ac52244326b58419efa93bdd88434a06844e217775f85cdb78e9"
                              "3b22651edf5deb45696bef7112f788e84bc13fea17b0a7752a357b5057fe2881";
constexpr const char* kDpHex = "439f77910e8305d3701d8725c37a3f5190aa10c37432026ed48ac9d1f3826d76"
                               "122f396f22cc7940c145348fe3e47b8265c1d520ac5c2b7ec724c5b6a391a2b5"
                               "e4f56b541b3481fd328478f87bb0b2c32e572f3311f1dfb3047fea68461e0d83"
                               "4c8e005a9c034bb248c2c51ab91d879702b7a7b6d90e68d947b5fba787dee569";
constexpr const char* kDqHex = "929543b583f236ec81a2fd1cea1d1759dc658654311aa6c8bfdb846be0a18849"
                               "a81808068a2f48a9adfd4c858e9763c05d8db92cce5c8cbb36d31ba9854b01d3"
                               "fdd30b17401fe378e3e2b44f45cef6651e4a9a74b0d32aa919359b3e2d490d04"
                               "229c105d8b0566a8c75f4635bc4c27adb05bb77efb483a45bb6764f98b629b01";
constexpr const char* kQinvHex = "c637d5fd264950c1ba75b9f7c0140ad54cc1ddecc128c36281ea295b117dc774"
                                 "1a70f4ba96ee49e55acaa74391b5d6e8669785c750c349d612e4a7441a7de176"
                                 "971c6543785e89e8b80a8c64c827e6821e545240824e30e7e56dc401be9b6d96"
                                 "da27a1123bf7597ce2fa8b703a6164b72b186d1a536c950550adf5aa34420cc6";

using Bytes = std::vector<std::uint8_t>;

// Big-endian hex to a little-endian field of `size` bytes.
Bytes field(const char* hex, std::size_t size) {
    // Byte i takes the i-th hex pair counted from the right end, so the text's last pair becomes
    // out[0]. Text shorter than size leaves the high bytes zero, and longer text loses its leading
    // digits.
    const std::string h(hex);
    Bytes out(size, 0);
    for (std::size_t i = 0; i < h.size() / 2 && i < size; ++i)
        out[i] =
            static_cast<std::uint8_t>(std::stoul(h.substr(h.size() - 2 * i - 2, 2), nullptr, 16));
    return out;
}

// This is passed to the library as its declassify hook. It marks a region defined again, so
// memcheck stops tracking values made public on purpose.
void declassify(const void* data, std::size_t size) {
    (void)VALGRIND_MAKE_MEM_DEFINED(data, size);
}

} // namespace

int main() {
    // The hook is set before any signing, so that declassifications made inside the signer reach
    // memcheck.
    SetDeclassifyHook(&declassify);
    const std::uint32_t bits = 2048;
    // e is a 32-byte little-endian field with bytes 0 and 2 set to 1, which gives 0x010001 =
    // 65537.
    Bytes n = field(kNHex, bits / 8), e(32, 0);
    e[0] = 1;
    e[2] = 1;
    Bytes p = field(kPHex, bits / 16), q = field(kQHex, bits / 16), dp = field(kDpHex, bits / 16),
          dq = field(kDqHex, bits / 16), qinv = field(kQinvHex, bits / 16);
    // The key only holds pointers into the vectors. Marking the vectors' bytes undefined therefore
    // makes the key's secrets undefined as well, and the vectors must outlive every use of the
    // key.
    const rsa_crt_key key{bits,     n.data(),  e.data(),  p.data(),
                          q.data(), dp.data(), dq.data(), qinv.data()};
    const Bytes message = {'c', 't', 'g', 'r', 'i', 'n', 'd'};
    int failures = 0;
    // MontKernelForce returns false for a kernel it cannot force on this processor. That kernel is
    // skipped and not counted as a failure.
    for (MontKernel kernel : {MontKernel::portable, MontKernel::mulx, MontKernel::ifma}) {
        if (!MontKernelForce(kernel))
            continue;
        std::printf("kernel %d\n", static_cast<int>(kernel));
        // The marking is redone on each pass because the previous pass marked the secrets defined
        // again after signing.
        for (Bytes* secret : {&p, &q, &dp, &dq, &qinv})
            (void)VALGRIND_MAKE_MEM_UNDEFINED(secret->data(), secret->size());
        Bytes sig(bits / 8);
        const std::int32_t rc = RSA_v1_5SignatureCRT(
            message.data(), static_cast<std::uint32_t>(message.size()), sig.data(), key);
        // Secrets and signature are made defined before verification, so memcheck does not report
        // verification's branches on them.
        for (Bytes* secret : {&p, &q, &dp, &dq, &qinv})
            (void)VALGRIND_MAKE_MEM_DEFINED(secret->data(), secret->size());
        (void)VALGRIND_MAKE_MEM_DEFINED(sig.data(), sig.size());
        // A nonzero result from either signing or verification counts as one failure for this
        // kernel. The printed code is the signer's, even when only verification failed.
        if (rc != 0 ||
            RSA_v1_5Verification(message.data(), static_cast<std::uint32_t>(message.size()),
                                 sig.data(), n.data(), e.data(), bits, 0) != 0) {
            std::printf("signing failed (%d)\n", rc);
            ++failures;
        }
    }
    // The forced kernel choice is cleared before the program exits.
    MontKernelReset();
    // The exit status is 1 if any kernel failed. Under valgrind, status 3 instead reports memcheck
    // errors.
    return failures == 0 ? 0 : 1;
}
