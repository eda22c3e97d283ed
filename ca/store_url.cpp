/*
 * Works out which database URL the store uses and reads a PostgreSQL URL far enough to name its
 * server. store_url_for takes an explicit URL first, then the environment variable, then the "db"
 * line of ca.conf in the CA folder. read_conf_lines and key_line serve both reading and writing
 * ca.conf. write_ca_conf_value rebuilds the file without the key's old lines and publishes the
 * whole text with one replace.
 */
#include "ca/store_url.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "base/publish_files.h"
#include "ca/result_codes.h"

namespace {

// ca.conf is a few lines; anything longer is not ours to read.
constexpr std::streamsize kConfLimit = 64 * 1024;

std::string trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::string conf_path(const std::string& folder) {
    return folder + "/" + kCaConfName;
}

std::vector<std::string> read_conf_lines(const std::string& folder) {
    std::ifstream in(conf_path(folder), std::ios::binary);
    std::vector<std::string> lines;
    if (!in)
        return lines;
    std::string text(static_cast<std::size_t>(kConfLimit), '\0');
    in.read(text.data(), kConfLimit);
    // Only the first kConfLimit bytes are split into lines; gcount shrinks the buffer to what was
    // actually read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);
    return lines;
}

// The value of a "<key> = ..." line, if the line is one.
bool key_line(const std::string& line, std::string_view key, std::string& value) {
    const std::string text = trim(line);
    // A prefix test only; with key "db", the line "dbx = 1" still fails below because its rest "x
    // = 1" does not start with '='.
    if (text.rfind(key, 0) != 0)
        return false;
    const std::string rest = trim(std::string_view(text).substr(key.size()));
    if (rest.empty() || rest[0] != '=')
        return false;
    value = trim(std::string_view(rest).substr(1));
    return true;
}

} // namespace

std::string postgres_target::where() const {
    // Hosts with a colon are IPv6 and get brackets: "::1" and "5432" give "[::1]:5432".
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

bool is_postgres_url(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

store_status read_postgres_url(const std::string& url, postgres_target& out) {
    // Reset so that parts the URL leaves out keep the defaults localhost and 5432.
    out = {};
    if (!is_postgres_url(url) || url.size() > 4096)
        return {kStoreBadUrl, url.substr(0, 200)};
    std::string_view rest(url);
    // The prefix check above guarantees "://" is present.
    rest.remove_prefix(rest.find("://") + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    if (rest.size() > authority.size() && rest[authority.size()] == '/')
        out.database = std::string(rest.substr(authority.size() + 1)
                                       .substr(0, rest.substr(authority.size() + 1).find('?')));
    std::string_view hostport = authority;
    // The last '@' splits user from host; a ':' before it means "user:password@".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        if (authority.substr(0, at).find(':') != std::string_view::npos)
            return {kStorePasswordInUrl, {}};
        hostport = authority.substr(at + 1);
    }
    std::string_view port;
    if (!hostport.empty() && hostport[0] == '[') {
        const std::size_t close = hostport.find(']');
        if (close == std::string_view::npos)
            return {kStoreBadUrl, url};
        // "[]" leaves the default host.
        if (close > 1)
            out.host = std::string(hostport.substr(1, close - 1));
        const std::string_view after = hostport.substr(close + 1);
        if (!after.empty() && after[0] != ':')
            return {kStoreBadUrl, url};
        port = after.empty() ? after : after.substr(1);
    } else {
        const std::size_t colon = hostport.find(':');
        if (colon != 0 && !hostport.empty())
            out.host = std::string(hostport.substr(0, colon));
        if (colon != std::string_view::npos)
            port = hostport.substr(colon + 1);
    }
    if (hostport.find(',') != std::string_view::npos)
        return {kStoreBadUrl, url}; // several hosts: the messages could not name the one
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return {kStoreBadUrl, url};
        out.port = std::string(port);
    }
    return {};
}

std::string ca_conf_value(const std::string& ca_folder, std::string_view key) {
    std::string value;
    // The first matching line wins; later duplicates are ignored.
    for (const std::string& line : read_conf_lines(ca_folder))
        if (key_line(line, key, value))
            return value;
    return {};
}

std::string store_url_for(const std::string& ca_folder, const std::string& explicit_url) {
    if (!explicit_url.empty())
        return explicit_url;
    // A variable set to the empty string counts as unset.
    if (const char* env = std::getenv(kStoreUrlVariable); env != nullptr && *env != '\0')
        return env;
    return ca_conf_value(ca_folder, "db");
}

store_status write_ca_conf_value(const std::string& ca_folder, std::string_view key,
                                 const std::string& value) {
    std::string text;
    std::string ignored;
    // Every existing line for the key is dropped and all other lines are kept; a missing file
    // starts from empty text.
    for (const std::string& line : read_conf_lines(ca_folder))
        if (!key_line(line, key, ignored))
            text += line + "\n";
    // An empty value removes the key instead of writing "key = ".
    if (!value.empty())
        text += std::string(key) + " = " + value + "\n";
    // ca.conf is whole or as it was.
    const std::string target = conf_path(ca_folder);
    const publish_file file{
        target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0644};
    // The caller gets the path of the file that could not be written.
    if (!publish_files(std::span(&file, 1), publish_mode::replace).ok())
        return {kStoreConfigUnwritable, target};
    return {};
}

store_status write_store_url(const std::string& ca_folder, const std::string& url) {
    return write_ca_conf_value(ca_folder, "db", url);
}
