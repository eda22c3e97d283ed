// Where each store lives on this machine, and which NSS databases there are.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <set>
#include <unistd.h>

#include "truststore/files.h"
#include "truststore/program.h"
#include "truststore/trust.h"

namespace trust {
namespace {

// An unset variable and one set to the empty string both give "", so every caller treats them
// alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// HOME wins when non-empty, else the password entry of the real user id; when neither gives a
// folder the result is "", and the home-based paths built later then start directly at /.
std::string home_folder() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()))
            home = entry->pw_dir != nullptr ? entry->pw_dir : "";
    }
    return home;
}

// One system-store layout: the folder of local anchors, the program that
// rebuilds the extracted files, and the bundle that OpenSSL and GnuTLS read.
struct Layout {
    const char* anchors;
    // A full argv: find_system looks up the first word on the PATH, and the rest are its
    // arguments.
    std::vector<std::string> update;
    const char* bundle;
};

// Debian and Ubuntu first; Fedora's and Arch's layouts where their folders
// exist.
const Layout kLayouts[] = {
    {"/usr/local/share/ca-certificates",
     {"update-ca-certificates"},
     "/etc/ssl/certs/ca-certificates.crt"},
    {"/etc/pki/ca-trust/source/anchors",
     {"update-ca-trust", "extract"},
     "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
    {"/etc/ca-certificates/trust-source/anchors",
     {"update-ca-trust"},
     "/etc/ssl/certs/ca-certificates.crt"},
};

void find_system(Places* p) {
    for (const Layout& layout : kLayouts) {
        // The first layout whose anchors folder exists and whose update program is on the PATH
        // wins, so the order of kLayouts decides when several match.
        if (is_directory(layout.anchors) && !find_program(layout.update[0]).empty()) {
            p->system_found = true;
            p->system_anchors = layout.anchors;
            p->system_update = layout.update;
            p->system_bundle = layout.bundle;
            break;
        }
    }
    if (!p->system_found) {
        // Debian's names stand for a store that is not there, for the message.
        p->system_anchors = kLayouts[0].anchors;
        p->system_update = kLayouts[0].update;
        p->system_bundle = kLayouts[0].bundle;
    }
    const std::string anchors = environment("CERTIVANE_SYSTEM_ANCHORS");
    const std::string update = environment("CERTIVANE_SYSTEM_UPDATE");
    const std::string bundle = environment("CERTIVANE_SYSTEM_BUNDLE");
    // Any one override variable marks the store found and overridden, even when no layout matched;
    // parts left unset keep the layout's or the fallback paths. The update override is a single
    // argv word, so it cannot carry arguments.
    if (!anchors.empty() || !update.empty() || !bundle.empty()) {
        p->system_overridden = true;
        p->system_found = true;
        if (!anchors.empty())
            p->system_anchors = anchors;
        if (!update.empty())
            p->system_update = {update};
        if (!bundle.empty())
            p->system_bundle = bundle;
    }
    // The same fixed folder for every layout and override.
    p->distribution_roots = "/usr/share/ca-certificates";
}

// JAVA_HOME first, else the keytool on the PATH and the JDK it belongs to.
void find_java(Places* p) {
    namespace fs = std::filesystem;
    std::string java_home = environment("JAVA_HOME");
    if (!java_home.empty()) {
        // Containing a slash, this path is tested directly and the PATH is never searched, so a
        // JAVA_HOME without an executable bin/keytool leaves Java not found.
        p->keytool = find_program(java_home + "/bin/keytool");
    } else {
        p->keytool = find_program("keytool");
        std::error_code ec;
        // Symlinks are resolved so java_home is the JDK's own folder: /usr/bin/keytool linking to
        // /opt/jdk/bin/keytool gives /opt/jdk. When no keytool was found, the result is ignored by
        // the check below.
        const fs::path real = fs::canonical(p->keytool.empty() ? "/" : p->keytool, ec);
        if (!p->keytool.empty() && !ec)
            java_home = real.parent_path().parent_path().string();
    }
    p->java_found = !p->keytool.empty();
    const std::string keystore = environment("CERTIVANE_JAVA_CACERTS");
    // The keystore variable wins over both JDK locations and is used even without keytool.
    if (!keystore.empty()) {
        p->java_cacerts = keystore;
    } else if (!java_home.empty()) {
        // JDK 9 on; JDK 8 kept it under jre/.
        p->java_cacerts = java_home + "/lib/security/cacerts";
        // The older place is taken only when the newer one is missing and the older one exists;
        // when neither exists the newer path is kept.
        if (!fs::exists(p->java_cacerts) && fs::exists(java_home + "/jre/lib/security/cacerts"))
            p->java_cacerts = java_home + "/jre/lib/security/cacerts";
    }
    // Debian's update-ca-certificates refreshes its shared keystore itself.
    static constexpr const char* kDebianKeystore = "/etc/ssl/certs/java/cacerts";
    static constexpr const char* kDebianHook = "/etc/ca-certificates/update.d/jks-keystore";
    std::error_code ec;
    // The hook is noted only without a keystore override, when the hook file exists and the
    // keystore is the same file as the shared one, for example through a symlink; equivalent
    // reports an error when either path is missing, which leaves java_hook empty.
    if (keystore.empty() && !p->java_cacerts.empty() && is_file(kDebianHook) &&
        fs::equivalent(p->java_cacerts, kDebianKeystore, ec) && !ec)
        p->java_hook = kDebianHook;
}

// profiles.ini: [Profile<n>] sections with Path= and IsRelative=, and the
// [Install<hash>] sections whose Default= names a profile relative to it.
std::vector<std::string> listed_profiles(const std::string& root) {
    std::vector<std::string> folders;
    std::string text;
    // When read_file fails, given a 1 MiB limit here, no folders are returned.
    if (!read_file(root + "/profiles.ini", std::size_t{1} << 20, &text))
        return folders;
    std::string section, path;
    bool relative = true;
    // Ends one section: a path seen in it is kept, joined to root unless IsRelative=0 or it starts
    // with /, so root R and Path=ab.default give R/ab.default. The defaults are then reset for the
    // next section.
    const auto flush = [&] {
        if (!path.empty())
            folders.push_back(relative && path[0] != '/' ? root + "/" + path : path);
        path.clear();
        relative = true;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // Blank lines and lines starting with ; or # are skipped; keys are matched exactly, with
        // no spaces allowed around =.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A new header closes the previous section first, so Path and IsRelative never carry
            // from one section into the next.
            flush();
            section = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        const bool profile = section.rfind("[Profile", 0) == 0;
        const bool install = section.rfind("[Install", 0) == 0;
        // Install sections take only Default=, always joined to root since relative stays true
        // there; a folder also listed by a Profile section is kept once by find_nss_databases.
        if (profile && key == "Path")
            path = value;
        else if (profile && key == "IsRelative")
            relative = value != "0";
        else if (install && key == "Default")
            path = value;
    }
    // The last section has no header after it, so it is closed here.
    flush();
    return folders;
}

} // namespace

const char* store_name(Store store) {
    switch (store) {
    case Store::system:
        return "system";
    case Store::nss:
        return "nss";
    case Store::java:
        return "java";
    }
    // Values outside the three enumerators give "?".
    return "?";
}

// Accepts exactly the names store_name gives; on false *store is left unchanged.
bool store_from_name(const std::string& name, Store* store) {
    for (const Store s : {Store::system, Store::nss, Store::java}) {
        if (name == store_name(s)) {
            *store = s;
            return true;
        }
    }
    return false;
}

// Returns the major version from the program's --version output, or 0 when the run fails or no
// number is found.
int chromium_version(const std::string& program) {
    ProgramRun run;
    run.argv = {program, "--version"};
    run.timeout = std::chrono::seconds(30);
    ProgramResult result;
    if (run_program(run, &result) != 0)
        return 0;
    // "Chromium 156.0.8078.149 built on ...", "Google Chrome 146.0.1.2".
    const std::string& text = result.out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A number counts only at the start of the text or after a space, and only when a dot
        // follows it: "v2 156.0" passes over "2" and gives 156. Digits stop accumulating once
        // major reaches 100000, so a longer number is followed by a digit, not a dot, and is
        // passed over.
        if ((i > 0 && text[i - 1] != ' ') || !std::isdigit(static_cast<unsigned char>(text[i])))
            continue;
        std::size_t end = i;
        int major = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) &&
               major < 100000)
            major = major * 10 + (text[end++] - '0');
        if (end < text.size() && text[end] == '.')
            return major;
    }
    return 0;
}

Places find_places() {
    Places p;
    p.home = home_folder();
    find_system(&p);
    p.certutil = find_program("certutil");
    const std::string chromium = environment("CERTIVANE_CHROMIUM");
    // The value none means no browser: chromium stays empty, so find_nss_databases skips the
    // version check.
    if (chromium == "none") {
    } else if (!chromium.empty()) {
        // Any other value is used as given; it is resolved on the PATH only when run.
        p.chromium = chromium;
    } else {
        // The first of these names found on the PATH is used.
        for (const char* name :
             {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"})
            if (p.chromium = find_program(name); !p.chromium.empty())
                break;
    }
    find_java(&p);
    return p;
}

std::vector<NssDatabase> find_nss_databases(const std::string& home, const std::string& chromium) {
    namespace fs = std::filesystem;
    std::vector<NssDatabase> databases;
    std::set<std::string> seen;
    // Adds a folder once: the key is its weakly canonical form, or the raw path when that fails,
    // so a folder reached by two spellings is kept only at its first addition, with that call's
    // kind and create flag. It counts as present when cert9.db is in it.
    const auto add = [&](const std::string& folder, const char* kind, bool create) {
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(folder, ec);
        const std::string key = ec ? folder : canonical.string();
        if (!seen.insert(key).second)
            return;
        databases.push_back(
            NssDatabase{key, kind, create, is_file(folder + "/cert9.db"), false, std::string()});
    };
    const std::string legacy = home + kChromiumLegacyDb;
    const std::string modern = home + kChromiumDb;
    const bool legacy_there = is_directory(legacy);
    const bool modern_there = is_directory(modern);
    // When the legacy folder exists it is the one the browser reads, and a modern one beside it is
    // reported as unread, which nss_store skips on install.
    if (legacy_there) {
        add(legacy, "Chromium", true);
        databases.back().note = "read by Chromium";
        if (modern_there) {
            add(modern, "Chromium", false);
            databases.back().unread = true;
            databases.back().note = "not read by Chromium while " + legacy + " exists";
        }
    } else if (modern_there) {
        add(modern, "Chromium", true);
        databases.back().note = "read by Chromium";
    } else {
        // With neither folder, the place to create is picked by version: 0, from no program or
        // unreadable output, picks the modern place, and a known version below
        // kChromiumNewPlaceVersion picks the legacy one.
        const int version = chromium.empty() ? 0 : chromium_version(chromium);
        const bool old_chromium = version != 0 && version < kChromiumNewPlaceVersion;
        add(old_chromium ? legacy : modern, "Chromium", true);
        databases.back().note = chromium.empty() ? "no Chromium installed"
                                                 : "read by Chromium " + std::to_string(version);
    }
    for (const char* root : {"/.mozilla/firefox", "/snap/firefox/common/.mozilla/firefox",
                             "/.var/app/org.mozilla.firefox/.mozilla/firefox"}) {
        const std::string folder = home + root;
        // Only profile roots that exist are scanned, and no database found under them is ever
        // created.
        if (!is_directory(folder))
            continue;
        for (const std::string& profile : listed_profiles(folder))
            add(profile, "Firefox", false);
        // Profiles in use that profiles.ini does not list (copied in, or
        // listed in another installation's file) are found by their database.
        std::error_code ec;
        std::vector<std::string> unlisted;
        // A directory_iterator error yields no entries, and folders already added from
        // profiles.ini are dropped by add; sorting keeps the report's order the same from run to
        // run.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
            if (entry.is_directory(ec) && is_file(entry.path().string() + "/cert9.db"))
                unlisted.push_back(entry.path().string());
        std::sort(unlisted.begin(), unlisted.end());
        for (const std::string& profile : unlisted)
            add(profile, "Firefox", false);
    }
    const std::string snap_chromium = home + "/snap/chromium/current/.pki/nssdb";
    // Added last and only when its folder exists; this database is never created.
    if (is_directory(snap_chromium))
        add(snap_chromium, "Chromium (snap)", false);
    return databases;
}

} // namespace trust
