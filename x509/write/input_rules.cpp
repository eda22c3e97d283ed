/*
 * Checks the inputs that jobs share, each rule returning 0 or a refusal code and keeping no state,
 * so the rules can run in any order. Texts are counted in decoded characters and refused on bad
 * UTF-8 or a control character. Validity lengths must be accepted by validity_end from the current
 * clock. RSA sizes must come from kGeneratedKeySizes, and curve keys take no size. Curve names are
 * matched without regard to ASCII case. path_rule checks both the target and its folder, and
 * same_file compares two paths first as files and then as normalized paths.
 */
#include "x509/write/input_rules.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "codec/utf8.h"
#include "der/der_time.h"
#include "rsa/result_codes.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/result_codes.h"

namespace fs = std::filesystem;

namespace {

// C0 and C1 controls and DEL: a Name shows them as they are, so that a text
// holding them could pass for another.
bool is_control(char32_t c) {
    // 0x7F is DEL and 0x80 through 0x9F are the C1 controls; U+00A0 and everything above pass.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

// The empty case returns before any decoding, so an optional empty text passes even with a bound
// of 0.
std::int32_t text_rule(std::string_view text, std::size_t bound, bool required) {
    if (text.empty())
        return required ? kInputEmpty : 0;
    std::size_t pos = 0, characters = 0;
    char32_t c = 0;
    while (pos < text.size()) {
        // The first invalid sequence or control character refuses the whole text; nothing is
        // counted past it.
        if (!utf8_next(text, &pos, &c) || is_control(c))
            return kInputNotText;
        ++characters;
    }
    // The bound is in code points, not bytes: with a bound of 4, "héllo" decodes to 5 characters
    // (6 bytes) and gets kInputTooLong.
    return characters > bound ? kInputTooLong : 0;
}

std::int32_t days_rule(std::int32_t days) {
    utc_instant end;
    // A count below 1 is refused before the clock is read; the computed end is only used to learn
    // whether validity_end can represent it.
    if (days < 1 || !validity_end(utc_instant_from(std::time(nullptr)), days, &end))
        return kValidityOutOfRange;
    return 0;
}

// Only an exact member passes: 2048 is accepted, while 2047 or 1024 get kRsaBadKeySize.
std::int32_t key_bits_rule(std::int32_t bits) {
    return std::find(std::begin(kGeneratedKeySizes), std::end(kGeneratedKeySizes), bits) !=
                   std::end(kGeneratedKeySizes)
               ? 0
               : kRsaBadKeySize;
}

std::int32_t key_kind_rule(bool elliptic, std::int32_t bits) {
    if (elliptic)
        return bits == 0 ? 0 : kKeyBitsWithCurve;
    return key_bits_rule(bits);
}

std::int32_t curve_rule(std::string_view name, keys::EcCurve* out) {
    // Only ASCII A to Z are lowered; other bytes are copied unchanged and so never match. On
    // kCurveUnknown *out is left untouched.
    std::string lower;
    for (char c : name)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "p256" || lower == "p-256" || lower == "secp256r1" || lower == "prime256v1") {
        *out = keys::EcCurve::p256;
        return 0;
    }
    if (lower == "p384" || lower == "p-384" || lower == "secp384r1") {
        *out = keys::EcCurve::p384;
        return 0;
    }
    return kCurveUnknown;
}

// A file the job may create or replace through a rename beside it.
std::int32_t path_rule(const std::string& path) {
    if (path.empty())
        return kInputEmpty;
    std::error_code ec;
    // status follows links, so a link to a directory is refused here; on an error the status is
    // not a directory and the check passes on.
    if (fs::is_directory(fs::status(path, ec)))
        return kPathIsFolder;
    // The rename would put the file in place of a device or a pipe rather
    // than write into it.
    const fs::file_status own = fs::symlink_status(path, ec);
    // symlink_status does not follow the link, so a link itself passes here whatever it points to,
    // while a FIFO or device is refused.
    if (fs::exists(own) && !fs::is_regular_file(own) && !fs::is_symlink(own))
        return kPathNotRegularFile;
    // A bare file name such as "out.pem" has an empty parent, which is taken as the current
    // directory.
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    const fs::file_status folder_status = fs::status(folder, ec);
    // This error means some component of the folder path is an existing non-directory, for example
    // "file.txt/out.pem".
    if (ec == std::errc::not_a_directory)
        return kPathFolderNotFolder;
    if (!fs::exists(folder_status))
        return kPathFolderMissing;
    if (!fs::is_directory(folder_status))
        return kPathFolderNotFolder;
    // Creating or renaming an entry needs both write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return kPathFolderNotWritable;
    return 0;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // equivalent succeeds only when both exist, catching hard links and links; a missing file
    // sends the check on to the path comparison.
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = ec ? fs::path() : fs::weakly_canonical(fs::absolute(b, ec), ec);
    // An error on either side falls back to comparing the strings exactly; otherwise "./a" and
    // "dir/../a" both normalize to the same absolute path.
    return ec ? a == b : ca == cb;
}
