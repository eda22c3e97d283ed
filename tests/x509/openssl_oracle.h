#pragma once
// What the viewer should show for a certificate, worked out from what the
// openssl command line reports about it, and the comparison of the two.

#include <string>
#include <vector>

#include "support/shown_walk.h"

struct Expected {
    std::string version, serial, algorithm, not_before, not_after;
    std::string issuer[6], subject[6]; // C, ST, L, O, OU, CN
    std::string key_algorithm, bit_size, public_key, modulus, curve, alt_names;
    std::vector<std::string> rules; // display rules already applied to the values above
};

// Runs openssl once on the PEM file.
Expected expected_from_openssl(const std::string& path);

// The same for many files, with one shell for all of them.
std::vector<Expected> expected_from_openssl(const std::vector<std::string>& paths);

struct Comparison {
    std::vector<std::string> mismatches; // "field: shown | expected"
    std::vector<std::string> explained;  // display rules that account for a difference
};

// Compares every field. Differences that a display rule of the viewer
// accounts for are listed under explained, with the rule, not as mismatches.
Comparison compare_fields(const Shown& shown, const Expected& expected);
