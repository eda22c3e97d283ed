/*
 * Maps the result codes of the core libraries and of the certificate reader, writer and generator
 * jobs onto short texts for the user. The codes come from one header per layer, so the cases are
 * grouped by layer. A code with no case here, including one newly added to a header, falls to the
 * default text. The case labels must stay distinct values across all included headers, or the
 * switch does not compile.
 */
#include "x509/result_text.h"

#include "bignum/result_codes.h"
#include "codec/result_codes.h"
#include "hash/result_codes.h"
#include "rsa/result_codes.h"
#include "x509/result_codes.h"

std::string_view result_text(std::int32_t code) {
    switch (code) {
    // 0 means success in every layer, so it needs no layer of its own.
    case 0:
        return "success";
    // The core below the certificates.
    case kCodecNullPointer:
        return "a required buffer of a text codec is missing";
    case kCodecNoMemory:
        return "out of memory in a text codec";
    case kBignumMinusOneOfZero:
        return "subtracting 1 from zero";
    case kBignumDivisionByZero:
        return "division by zero";
    case kBignumZeroModulus:
        return "exponentiation with a zero modulus";
    case kBignumNoInverse:
        return "no modular inverse";
    case kBignumBarrettRange:
        return "number out of range for the modular reduction";
    case kBignumRandomSourceFailed:
        return "the system's random source failed";
    case kSha2NullPointer:
        return "a required buffer of a hash routine is missing";
    case kSha2NoMemory:
        return "out of memory while hashing";
    case kSha2FileError:
        return "the file to hash cannot be read";
    case kSha2BadSelector:
        return "unsupported hash size";
    case kSha2TagMismatch:
        return "the authentication tags differ";
    // This is the code that the RSA verification returns for a modulus size it does not compute
    // with.
    case kRsaBadKeySize:
        return "unsupported RSA key size";
    case kRsaNullPointer:
        return "a required buffer of an RSA routine is missing";
    case kRsaNoMemory:
        return "out of memory for random bytes";
    case kRsaOutOfRange:
        return "value not less than the RSA modulus";
    case kRsaBadEncoding:
        return "not a valid RSA encoding";
    case kRsaEncodingTooShort:
        return "RSA key too short for this encoding";
    // This is a generic failure text; the certificate verifier maps this engine code to its own
    // mismatch code before callers see it.
    case kRsaVerifyFailed:
        return "signature verification failed";
    // The certificate reader.
    case kCertFileCannotOpen:
        return "the certificate file cannot be opened";
    case kCertFileBadFormat:
        return "the certificate file is too short or its armour lines are wrong";
    case kCertNotVersion3:
        return "the certificate is not version 3";
    // The certificate writer and the generator jobs.
    case kWriteCannotCreate:
        return "the file cannot be created in its folder";
    case kWriteFailed:
        return "the file could not be written";
    case kWriteCannotReplace:
        return "the written file cannot replace the target";
    // Several writer and generator codes describe input rejected before any file is touched, so no
    // partial output is implied.
    case kSignInputTooLong:
        return "the content is too long to be signed";
    case kSignSchemeUnknown:
        return "unknown signature scheme";
    case kValidityOutOfRange:
        return "the validity is negative or ends after the year 9999";
    case kNameNotUtf8:
        return "a subject text is not valid UTF-8";
    case kAltNameInvalid:
        return "an alternative name is empty or not plain ASCII";
    case kKeyModulusShort:
        return "the key generator kept delivering keys shorter than asked for";
    case kGenerateCancelled:
        return "stopped before the file was written";
    case kKeyAndOutputSameFile:
        return "the key file and the output file are the same file";
    // The default must keep this exact text, because the header promises "unknown error" for a
    // code without one.
    default:
        return "unknown error";
    }
}
