/*
 * Finds the local CA's folder from the environment, builds its file paths and default names,
 * creates the folder owner-only and reads the CA back for issuing. load_ca is the main path. It
 * reads ca.crt and checks that it is a CA certificate inside its validity window. It then reads
 * ca.key with the given passphrase and checks that key and certificate belong together. Finally it
 * takes the revocation URLs from ca.conf. Its *subject names the file each failure concerns and is
 * cleared on success.
 */
#include "ca/folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ca/key_match.h"
#include "ca/result_codes.h"
#include "ca/store.h"
#include "codec/utf8.h"
#include "keys/key_reader.h"
#include "keys/result_codes.h"
#include "x509/read/cert_files.h"
#include "x509/write/typed_names.h"

namespace fs = std::filesystem;

std::string default_ca_folder() {
    // A set but empty CERTIVANE_CA_DIR is ignored, as if unset.
    if (const char* dir = std::getenv("CERTIVANE_CA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    std::string data;
    // XDG_DATA_HOME counts only when it is absolute, that is, when its first character is '/'. An
    // empty or relative value falls through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        data = std::string(home) + "/.local/share";
    else
        return {};
    return (fs::path(data) / "certivane" / "ca").string();
}

std::string resolve_ca_folder(const std::string& given) {
    return given.empty() ? default_ca_folder() : given;
}

std::string ca_folder_file(const std::string& folder, const char* name) {
    return (fs::path(folder) / name).string();
}

std::string default_output_path(const TypedName& first_name, const std::string& extension) {
    return "./" + file_stem_of(first_name) + "." + extension;
}

std::string default_output_path(const std::string& first_name, const std::string& extension) {
    TypedName name;
    if (parse_typed_name(first_name, &name) != 0)
        return {};
    return default_output_path(name, extension);
}

std::string default_ca_common_name() {
    std::string user;
    // The password entry of the real user wins over $USER. With neither, user stays empty and the
    // name reads "...@host".
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        user = entry->pw_name;
    else if (const char* env = std::getenv("USER"); env != nullptr)
        user = env;
    char host[HOST_NAME_MAX + 1] = {};
    // One byte is kept back from gethostname, so even a truncated name ends in the zeroed last
    // byte. On failure the host part is empty.
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    std::string name = "Certivane local CA " + user + "@" + host;
    // A user or host name that is not UTF-8 drops the whole suffix, not just the offending part.
    if (!is_utf8(name))
        name = "Certivane local CA";
    // Cut at a character boundary.
    std::size_t characters = 0, cut = 0;
    for (; cut < name.size(); ++cut) {
        // Each byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character, and the
        // loop stops at the start of the 65th. The cut therefore never splits a character. For
        // example, 70 one-byte characters give cut = 64.
        if ((static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80 && ++characters > kMaxCommonName)
            break;
    }
    return name.substr(0, cut);
}

bool path_exists(const std::string& path) {
    struct stat status {};
    // lstat does not follow a final link, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
}

std::int32_t make_ca_folder(const std::string& folder) {
    std::error_code ec;
    const fs::path path(folder);
    const fs::file_status status = fs::status(path, ec);
    // An existing path is accepted only when it is a directory, and its permissions are left as
    // they are.
    if (fs::exists(status))
        return fs::is_directory(status) ? 0 : kCaFolderUnusable;
    if (path.has_parent_path() && !path.parent_path().empty())
        fs::create_directories(path.parent_path(), ec);
    // EEXIST is tolerated in case the folder appeared in the meantime. The final check still
    // requires a directory.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return kCaFolderUnusable;
    return fs::is_directory(fs::status(path, ec)) ? 0 : kCaFolderUnusable;
}

bool ca_key_protected(const std::string& given) {
    const std::string folder = resolve_ca_folder(given);
    if (folder.empty())
        return false;
    keys::PrivateKey key;
    keys::KeyFileFacts facts;
    // The reader's result code is not looked at; the answer comes from facts alone.
    keys::read_private_key_file(ca_folder_file(folder, kCaKeyName), &key, &facts);
    return facts.encrypted;
}

std::int64_t now_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int32_t load_ca(const std::string& folder, const keys::Passphrase* passphrase, LoadedCa* ca,
                     std::string* subject) {
    ca->certificate_path = ca_folder_file(folder, kCaCertificateName);
    ca->key_path = ca_folder_file(folder, kCaKeyName);
    *subject = ca->certificate_path;
    if (!path_exists(ca->certificate_path)) {
        *subject = folder;
        return kCaMissing;
    }
    std::vector<x509::Certificate> certificates;
    if (const std::int32_t rc = x509::read_certificate_file(ca->certificate_path, &certificates);
        rc != 0)
        return rc;
    // Only the first certificate in ca.crt is used.
    ca->certificate = std::move(certificates.front());
    const x509::Certificate& cert = ca->certificate;
    const x509::Extensions& ext = cert.extensions;
    // A missing keyUsage extension is allowed. When one is present, it must include keyCertSign.
    if (!ext.basic_constraints.present || !ext.basic_constraints.ca ||
        (ext.key_usage.present && (ext.key_usage.bits & x509::kKeyCertSign) == 0))
        return kCaNotCa;
    const std::int64_t now = now_seconds();
    // not_after is exclusive here: at exactly not_after, the CA already counts as expired.
    if (now < cert.not_before || now >= cert.not_after)
        return kCaExpired;
    *subject = ca->key_path;
    keys::KeyFileFacts facts;
    if (const std::int32_t rc =
            keys::read_private_key_file(ca->key_path, &ca->key, &facts, passphrase);
        rc != 0)
        return rc;
    ca->key_exposed = facts.readable_by_others;
    if (!key_belongs_to(ca->key, cert))
        return kKeyCertificateMismatch;
    ca->crl_url = ca_conf_value(folder, "crl_url");
    ca->ocsp_url = ca_conf_value(folder, "ocsp_url");
    // The OCSP URL is preferred over the CRL URL as the base for the caIssuers URL.
    ca->ca_issuers_url = ca_issuers_url_beside(ca->ocsp_url.empty() ? ca->crl_url : ca->ocsp_url);
    subject->clear();
    return 0;
}

std::string ca_issuers_url_beside(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    const std::size_t path = url.find('/', scheme + 3);
    return url.substr(0, path) + "/ca.crt";
}
