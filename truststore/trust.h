#pragma once
// Installing a CA certificate into the machine's trust stores, removing it,
// and listing what every store holds that was added locally. The stores:
// the system store (update-ca-certificates and its Fedora and Arch
// counterparts), every NSS database that Chromium and Firefox read, and
// Java's cacerts. This room is the only part of the program that changes the
// machine and starts other programs; both front ends call run_trust().

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "truststore/certificate.h"

namespace trust {

enum class Store { system, nss, java };
enum class Action { install, uninstall, status };

// How to reach the system store when we are not root and its folder is not
// ours to write: the command line goes through sudo, the window through
// pkexec (with the polkit action the package ships); each reruns the
// command line (`helper`) for the system store alone.
enum class Elevation { none, sudo, pkexec };

// "system", "nss", "java".
const char* store_name(Store store);
// The store of a name; false for an unknown one.
bool store_from_name(const std::string& name, Store* store);

// Where the stores are on this machine. find_places() reads the environment:
// HOME for the user's databases, and for tests alone the overrides
// CERTIVANE_SYSTEM_ANCHORS (the anchors folder), CERTIVANE_SYSTEM_UPDATE (the
// program run instead of update-ca-certificates, without arguments),
// CERTIVANE_SYSTEM_BUNDLE (the extracted bundle) and CERTIVANE_JAVA_CACERTS
// (the keystore).
struct Places {
    std::string home;
    bool system_found = false;
    std::string system_anchors;
    std::vector<std::string> system_update; // the program and its arguments
    std::string system_bundle;
    bool system_overridden = false;
    std::string distribution_roots; // the distribution's own CA certificates (read only)
    std::string certutil;           // empty when libnss3-tools is missing
    std::string chromium;           // the Chromium or Chrome program, empty when none
    bool java_found = false;
    std::string keytool;
    std::string java_cacerts;
    // Debian's hook that makes update-ca-certificates refresh Java's
    // cacerts; empty when there is none or the keystore is another one.
    std::string java_hook;
};
Places find_places();

// One root that a store holds beyond what came with it.
struct Root {
    std::string label; // its file, nickname or alias in the store
    std::string subject;
    std::string fingerprint; // SHA-256, 64 upper-case hex digits
    std::int64_t not_after = 0;
    bool ours = false;      // the CA this run is about
    bool certivane = false; // installed under our naming ("Certivane ...")
};

// The result for one store or one database: one line of the report.
struct Outcome {
    Store store = Store::system;
    std::string location;    // the file or folder acted on
    std::int32_t code = 0;   // 0 done; a code of truststore/result_codes.h
    std::string state;       // "installed", "removed", "already installed", ...
    std::string detail;      // the program's own words when a step failed, or a note
    bool skipped = false;    // nothing to do there (a profile without a database)
    bool holds = false;      // after the action, the store holds the CA
    std::vector<Root> roots; // status: the locally added roots
};

struct Request {
    Action action = Action::status;
    // Empty: every store found on this machine. Named stores are always
    // tried, and one that is missing is a failure.
    std::vector<Store> stores;
    // The CA; needed for install and uninstall, optional for status.
    const CertificateFacts* ca = nullptr;
    std::string ca_path; // its file, handed to the elevated helper
    Elevation elevation = Elevation::none;
    std::string helper; // the command line, rerun through sudo or pkexec
    // Told the program and arguments before an elevated run.
    std::function<void(const std::string&)> announce;
    // Told each outcome as soon as it is known.
    std::function<void(const Outcome&)> progress;
};

std::vector<Outcome> run_trust(const Request& request, const Places& places);

// True when no outcome failed (a skipped database is not a failure).
bool all_done(const std::vector<Outcome>& outcomes);

// The report's line for an outcome: "<store> <location>: <state>[: <detail>]".
std::string outcome_line(const Outcome& outcome);

// The text of a code of this room, else of the core's rooms below.
std::string trust_result_text(std::int32_t code);

// Chromium's NSS database: Chromium 146 and later read
// ~/.local/share/pki/nssdb when ~/.pki/nssdb does not exist, and
// ~/.pki/nssdb whenever it exists (older ones only that). Creating
// ~/.pki/nssdb beside a database in the new place would make Chromium
// switch to the empty one, so the place used is ~/.pki/nssdb when it
// exists, else the new place when it exists, else the place the installed
// Chromium reads (the new place when there is none).
inline constexpr const char* kChromiumLegacyDb = "/.pki/nssdb";
inline constexpr const char* kChromiumDb = "/.local/share/pki/nssdb";
inline constexpr int kChromiumNewPlaceVersion = 146;

// The major version of a Chromium or Chrome program ("Chromium 156.0..."
// from --version), 0 when it cannot be told.
int chromium_version(const std::string& program);

// NSS databases: Chromium's (above; both places when both exist, the one
// Chromium does not read for listing and removal only), every Firefox
// profile listed in a profiles.ini or found beside it in the usual, snap
// and Flatpak folders, and snap Chromium's database. `chromium` is the
// installed Chromium program, asked for its version only when neither
// place exists; empty for none.
struct NssDatabase {
    std::string folder;
    std::string kind;     // "Chromium", "Firefox", "Chromium (snap)"
    bool create = false;  // made with an empty password when missing
    bool present = false; // cert9.db is there
    // Chromium's place that Chromium does not read while the other exists:
    // listed and cleaned, never installed into.
    bool unread = false;
    std::string note; // "read by Chromium", "not read by Chromium while ~/.pki/nssdb exists"
};
std::vector<NssDatabase> find_nss_databases(const std::string& home,
                                            const std::string& chromium = {});

} // namespace trust
