/*
 * Turns DER into PEM text and files. base64_text encodes the input in chunks into one buffer.
 * write_pem_text_file and pem_text break that text into 64-character lines between BEGIN and END
 * lines named after the kind. write_code maps a publish_files result to a write code. Each Base64
 * and PEM buffer is wiped before it is freed or goes out of scope.
 */
#include "x509/write/pem_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/wipe.h"
#include "codec/base64.h"
#include "der/der_buffer.h"
#include "x509/write/result_codes.h"

namespace {

constexpr std::uint64_t kLineLength = 64;
// A whole number of Base64 groups that fits the encoder's 32-bit count.
constexpr std::uint64_t kEncodeChunk = 3u << 28;

// Any kind not listed is labelled CERTIFICATE.
std::string_view pem_label(std::uint64_t kind) {
    switch (kind) {
    case kPemCertificateRequest:
        return "CERTIFICATE REQUEST";
    case kPemRsaPrivateKey:
        return "RSA PRIVATE KEY";
    case kPemCrl:
        return "X509 CRL";
    default:
        return "CERTIFICATE";
    }
}

} // namespace

char* base64_text(const std::uint8_t* data, std::uint64_t length) {
    // Five input bytes give (7 / 3) * 4 = 8 characters; one more byte is allocated for the
    // terminator.
    const std::uint64_t chars = (length + 2) / 3 * 4;
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(chars + 1)));
    malloc_failure(text);
    for (std::uint64_t done = 0; done < length; done += kEncodeChunk) {
        const std::uint64_t part = length - done < kEncodeChunk ? length - done : kEncodeChunk;
        // An encoder error is routed through malloc_failure(nullptr), the same path as a failed
        // allocation.
        if (CharToBase64(data + done, static_cast<std::uint32_t>(part), text + done / 3 * 4) != 0)
            malloc_failure(nullptr);
    }
    text[chars] = '\0';
    return text;
}

std::int32_t write_pem_text_file(const char* text, std::uint64_t length, const char* path,
                                 std::uint64_t kind) {
    const std::string_view label = pem_label(kind);
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----\n";
    // Used only to size the reserve; for example, 100 characters give 2 lines.
    const std::uint64_t lines = (length + kLineLength - 1) / kLineLength;
    std::string pem;
    // One allocation of the final size: no copy of the text is left behind
    // by a growing string.
    pem.reserve(static_cast<std::size_t>(begin.size() + length + lines + 1 + end.size()));
    pem += begin;
    // A newline goes before each 64-character run, which also ends the BEGIN line; the final
    // newline after the loop ends the last run.
    for (std::uint64_t i = 0; i < length; ++i) {
        if (i % kLineLength == 0)
            pem += '\n';
        pem += text[i];
    }
    pem += '\n';
    pem += end;

    const publish_file file{path,
                            std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()),
                            kind == kPemRsaPrivateKey ? 0600u : 0666u};
    const std::int32_t rc =
        write_code(publish_files(std::span<const publish_file>(&file, 1), publish_mode::replace));
    // The PEM copy is wiped whether or not publishing succeeded.
    wipe(pem.data(), pem.size());
    return rc;
}

std::int32_t write_code(const publish_result& result) {
    switch (result.step) {
    case publish_step::done:
        return 0;
    case publish_step::create:
        return kWriteCannotCreate;
    case publish_step::write:
        return kWriteFailed;
    case publish_step::place:
    case publish_step::held:
        break;
    case publish_step::exists:
        return kWriteTargetExists;
    }
    // place, held and any step not listed all become kWriteCannotReplace.
    return kWriteCannotReplace;
}

std::string pem_text(std::span<const std::uint8_t> der, std::uint64_t kind) {
    char* text = base64_text(der.data(), der.size());
    const std::uint64_t chars = (der.size() + 2) / 3 * 4;
    const std::string_view label = pem_label(kind);
    std::string pem = "-----BEGIN " + std::string(label) + "-----\n";
    // The last line may be shorter than 64; empty DER gives a BEGIN line directly followed by the
    // END line.
    for (std::uint64_t at = 0; at < chars; at += kLineLength) {
        pem.append(text + at, static_cast<std::size_t>(std::min(kLineLength, chars - at)));
        pem += '\n';
    }
    pem += "-----END " + std::string(label) + "-----\n";
    wipe(text, static_cast<std::size_t>(chars));
    std::free(text);
    return pem;
}

// The blocks are concatenated in input order; an empty list gives an empty string.
std::string certificates_pem(const std::vector<std::span<const std::uint8_t>>& certificates) {
    std::string text;
    for (std::span<const std::uint8_t> der : certificates)
        text += pem_text(der, kPemCertificate);
    return text;
}

std::int32_t write_pem_file(const std::uint8_t* der, std::uint64_t length, const char* path,
                            std::uint64_t kind) {
    char* text = base64_text(der, length);
    const std::uint64_t chars = (length + 2) / 3 * 4;
    const std::int32_t rc = write_pem_text_file(text, chars, path, kind);
    // The Base64 text is wiped and freed after the write, whatever code it returned.
    wipe(text, static_cast<std::size_t>(chars));
    std::free(text);
    return rc;
}
