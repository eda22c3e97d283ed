#include "x509/write/pem_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "base/wipe.h"
#include "bignum/random.h"
#include "codec/base64.h"
#include "der/der_buffer.h"
#include "x509/write/result_codes.h"

namespace {

constexpr std::uint64_t kLineLength = 64;
// A whole number of Base64 groups that fits the encoder's 32-bit count.
constexpr std::uint64_t kEncodeChunk = 3u << 28;

std::string_view pem_label(std::uint64_t kind) {
    switch (kind) {
    case kPemCertificateRequest:
        return "CERTIFICATE REQUEST";
    case kPemRsaPrivateKey:
        return "RSA PRIVATE KEY";
    default:
        return "CERTIFICATE";
    }
}

bool write_all(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// A new file beside path, created exclusively with the final mode so that it
// is never more widely readable than the target will be.
int create_beside(const std::string& path, mode_t mode, std::string* temp_path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[6] = {};
        RandomBuffer(sizeof random, random);
        std::string suffix;
        for (std::uint8_t b : random) {
            suffix += "0123456789abcdef"[b >> 4];
            suffix += "0123456789abcdef"[b & 15];
        }
        *temp_path = folder + "." + name + "." + suffix + ".tmp";
        const int fd = ::open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

char* base64_text(const std::uint8_t* data, std::uint64_t length) {
    const std::uint64_t chars = (length + 2) / 3 * 4;
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(chars + 1)));
    malloc_failure(text);
    for (std::uint64_t done = 0; done < length; done += kEncodeChunk) {
        const std::uint64_t part = length - done < kEncodeChunk ? length - done : kEncodeChunk;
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
    const std::uint64_t lines = (length + kLineLength - 1) / kLineLength;
    std::string pem;
    // One allocation of the final size: no copy of the text is left behind
    // by a growing string.
    pem.reserve(static_cast<std::size_t>(begin.size() + length + lines + 1 + end.size()));
    pem += begin;
    for (std::uint64_t i = 0; i < length; ++i) {
        if (i % kLineLength == 0)
            pem += '\n';
        pem += text[i];
    }
    pem += '\n';
    pem += end;

    const whole_file file{path,
                          std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()),
                          kind == kPemRsaPrivateKey};
    const std::int32_t rc = write_files_whole(std::span<const whole_file>(&file, 1));
    wipe(pem.data(), pem.size());
    return rc;
}

std::int32_t write_files_whole(std::span<const whole_file> files) {
    std::vector<std::string> temps;
    std::int32_t rc = 0;
    for (const whole_file& file : files) {
        std::string temp_path;
        const int fd = create_beside(file.path, file.private_file ? 0600 : 0666, &temp_path);
        if (fd < 0) {
            rc = kWriteCannotCreate;
            break;
        }
        temps.push_back(temp_path);
        const bool written =
            write_all(fd, reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()) &&
            ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            rc = kWriteFailed;
            break;
        }
    }
    for (std::size_t i = 0; rc == 0 && i < files.size(); ++i) {
        if (std::rename(temps[i].c_str(), files[i].path.c_str()) != 0)
            rc = kWriteCannotReplace;
        else
            temps[i].clear();
    }
    for (const std::string& temp : temps) {
        if (!temp.empty())
            ::unlink(temp.c_str());
    }
    return rc;
}

std::string pem_text(std::string_view label, std::span<const std::uint8_t> der) {
    char* base64 = base64_text(der.data(), der.size());
    const std::string_view encoded(base64);
    std::string text;
    text.reserve(encoded.size() + encoded.size() / kLineLength + 2 * label.size() + 40);
    text.append("-----BEGIN ").append(label).append("-----\n");
    for (std::size_t at = 0; at < encoded.size(); at += kLineLength) {
        text += encoded.substr(at, kLineLength);
        text += '\n';
    }
    text.append("-----END ").append(label).append("-----\n");
    std::free(base64);
    return text;
}

std::string certificates_pem(const std::vector<std::span<const std::uint8_t>>& certificates) {
    std::string text;
    for (std::span<const std::uint8_t> der : certificates)
        text += pem_text("CERTIFICATE", der);
    return text;
}

std::int32_t write_pem_file(const std::uint8_t* der, std::uint64_t length, const char* path,
                            std::uint64_t kind) {
    char* text = base64_text(der, length);
    const std::uint64_t chars = (length + 2) / 3 * 4;
    const std::int32_t rc = write_pem_text_file(text, chars, path, kind);
    wipe(text, static_cast<std::size_t>(chars));
    std::free(text);
    return rc;
}
