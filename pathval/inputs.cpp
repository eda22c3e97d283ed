/*
 * Reads the files that feed a validation into LoadedInputs: the target file, extra intermediate
 * files, then trust anchors from files or folders. In the target file, the first certificate is
 * the target and the rest are intermediates. load_inputs resets the output and calls load_anchors
 * last. A certificate the reader refuses is recorded in refused with its file and position instead
 * of stopping the load, while a file that cannot be read at all stops it with its code and path.
 * validate_loaded then either turns a refused target into a verdict or passes everything to
 * validate().
 */
#include "pathval/inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pathval/result_codes.h"
#include "x509/read/cert_files.h"
#include "x509/read/result_codes.h"

namespace pathval {

namespace {

namespace fs = std::filesystem;

// The reader's own text for a refusal (its table is below this room).
std::string_view reader_text(std::int32_t code) {
    // Searches the reader's table linearly; a code missing from it gives "unreadable".
    for (const ResultText& row : kReaderResultTexts)
        if (row.code == code)
            return row.text;
    return "unreadable";
}

bool same_der(const x509::Certificate& a, const x509::Certificate& b) {
    return a.der == b.der;
}

// Adds the file's certificates; refused ones are noted and left out.
std::int32_t add_file(const std::string& path, bool anchor, std::vector<x509::Certificate>* out,
                      std::vector<Refusal>* refused) {
    std::vector<x509::CertificateBlock> blocks;
    // A failure of the whole file is returned as is; only per-certificate refusals are collected.
    if (const std::int32_t rc = x509::read_certificate_blocks(path, &blocks); rc != 0)
        return rc;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].code != 0) {
            // Positions are 1-based, so the first block of the file is 1.
            refused->push_back({path, i + 1, blocks[i].code, anchor});
            continue;
        }
        // Anchors are deduplicated by exact DER against every anchor gathered so far, across
        // files. Intermediates are kept even when repeated.
        if (anchor && std::any_of(out->begin(), out->end(), [&](const x509::Certificate& c) {
                return same_der(c, blocks[i].cert);
            }))
            continue;
        out->push_back(std::move(blocks[i].cert));
    }
    return 0;
}

// Every file of the folder that holds certificates, in name order; files
// without any are passed over, since a store folder may hold other things.
std::int32_t add_folder(const std::string& folder, std::vector<x509::Certificate>* out,
                        std::vector<Refusal>* refused) {
    std::error_code ec;
    std::vector<fs::path> files;
    // Only the folder's own entries are listed, not subfolders. An entry whose type cannot be read
    // is skipped, while an error in the listing itself fails the folder with kCertFileCannotOpen.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec))
            files.push_back(it->path());
    }
    if (ec)
        return kCertFileCannotOpen;
    std::sort(files.begin(), files.end());
    const std::size_t before = out->size();
    bool any = false;
    for (const fs::path& file : files) {
        const std::size_t refused_before = refused->size();
        // A file the reader cannot use is passed over without a fault, and its code is dropped.
        if (add_file(file.string(), true, out, refused) == 0)
            any = true;
        any = any || refused->size() != refused_before;
    }
    // The folder counts as usable when any file was read or any certificate was refused or added;
    // otherwise it returns kPathNoCertificate.
    return any || out->size() != before ? 0 : kPathNoCertificate;
}

std::int32_t add_roots(const std::string& path, LoadedInputs* out, std::string* fault_path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    std::int32_t rc = 0;
    // With an error code, a path that cannot be queried yields a status that exists() reports as
    // false. That case gives kCertFileCannotOpen instead of an exception.
    if (!fs::exists(status))
        rc = kCertFileCannotOpen;
    else if (fs::is_directory(status))
        rc = add_folder(path, &out->anchors, &out->refused);
    else
        rc = add_file(path, true, &out->anchors, &out->refused);
    if (rc != 0)
        *fault_path = path;
    return rc;
}

// The system's store: its bundle, the folder Debian extracts it to, or a
// file of that folder.
bool system_store(const InputPaths& paths, const std::string& path) {
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // The path is compared as a string first, so a custom system_bundle counts as the system's.
    // equivalent() with an error code gives false when a path does not exist.
    return path == paths.system_bundle || fs::equivalent(path, kSystemBundle, ec) ||
           fs::equivalent(path, kSystemFolder, ec) ||
           (!folder.empty() && fs::equivalent(folder, kSystemFolder, ec));
}

} // namespace

std::int32_t load_anchors(const InputPaths& paths, LoadedInputs* out, std::string* fault_path) {
    // Each file's anchors are marked as the system store's or not.
    const auto add = [&](const std::string& path, std::string* fault) {
        const std::int32_t rc = add_roots(path, out, fault);
        // resize only appends, so the flag is set only for anchors this file added. An anchor seen
        // earlier in a non-system file keeps its 0, because the duplicate here is skipped.
        out->system_anchors.resize(out->anchors.size(), system_store(paths, path) ? 1 : 0);
        return rc;
    };
    for (const std::string& root : paths.roots)
        if (const std::int32_t rc = add(root, fault_path); rc != 0)
            return rc;
    // With system set, the bundle is read after any roots, and a failure to read it is a fault.
    if (paths.system)
        return add(paths.system_bundle, fault_path);
    if (!paths.roots.empty())
        return 0;
    // The default: what is there is used, and nothing missing is a fault.
    std::error_code ec;
    std::string ignored;
    // In the default case, a missing folder or bundle is skipped and read failures are ignored, so
    // a default run may end with no anchors.
    if (fs::is_directory(std::string(kDefaultRootFolder), ec))
        add(std::string(kDefaultRootFolder), &ignored);
    if (fs::exists(paths.system_bundle, ec))
        add(paths.system_bundle, &ignored);
    return 0;
}

std::int32_t load_inputs(const InputPaths& paths, LoadedInputs* out, std::string* fault_path) {
    *out = LoadedInputs{};
    std::vector<x509::CertificateBlock> blocks;
    if (const std::int32_t rc = x509::read_certificate_blocks(paths.target, &blocks); rc != 0) {
        *fault_path = paths.target;
        return rc;
    }
    // blocks[0] becomes the target even when refused; its code waits in target_code for
    // validate_loaded.
    out->target_code = blocks[0].code;
    out->target = std::move(blocks[0].cert);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].code != 0)
            out->refused.push_back({paths.target, i + 1, blocks[i].code, false});
        else
            out->untrusted.push_back(std::move(blocks[i].cert));
    }
    for (const std::string& file : paths.untrusted) {
        if (const std::int32_t rc = add_file(file, false, &out->untrusted, &out->refused);
            rc != 0) {
            *fault_path = file;
            return rc;
        }
    }
    return load_anchors(paths, out, fault_path);
}

Verdict validate_loaded(const LoadedInputs& inputs, const Options& options) {
    if (inputs.target_code != 0) {
        Verdict v;
        v.code = kPathMalformed;
        v.profile = options.profile;
        v.reason = "malformed certificate: " + std::string(reader_text(inputs.target_code));
        return v;
    }
    // system_anchors goes along parallel to anchors, one flag per anchor.
    return validate({&inputs.target, inputs.untrusted, inputs.anchors, inputs.system_anchors},
                    options);
}

} // namespace pathval
