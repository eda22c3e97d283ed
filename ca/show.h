#pragma once
// What `ca show` and the window's tab tell about a CA folder.

#include <cstdint>
#include <string>
#include <vector>

struct ca_status {
    std::string folder;
    bool present = false;  // ca.crt is there
    std::int32_t code = 0; // why it cannot be used (ca.crt unreadable, not a CA, no key, ...)
    std::string subject;   // "CN=..., O=..."
    std::int64_t not_before = 0;
    std::int64_t not_after = 0;
    std::string fingerprint;            // SHA-256 of ca.crt's DER, "AB:CD:..."
    std::string key_text;               // "RSA 3072 bits, RSA with SHA256 (PKCS#1)",
                                        // "EC P-256, ECDSA with SHA256"
    std::vector<std::string> permitted; // name constraints, as typed at init
    bool key_present = false;
    bool key_exposed = false;   // ca.key may be read by the group or others
    bool key_protected = false; // ca.key is under a passphrase
};

ca_status ca_show(const std::string& folder);

// True when a CA still valid at `now` ends within 365 days: time to plan the
// CA that follows, since every leaf it issues ends with it.
bool ca_ends_within_a_year(const ca_status& status, std::int64_t now);

// "2036-12-17 10:00:00 UTC".
std::string utc_text(std::int64_t seconds);
