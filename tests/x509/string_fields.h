#pragma once
// Viewer fields over plain strings, and a walk over bytes or a PEM file.

#include <cstdint>
#include <string>
#include <vector>

#include "x509/cert_walk.h"
#include "x509/field.h"

struct StringField : Field {
    std::string value;
    FieldColour colour = FieldColour::Plain;
    int writes = 0;
    void setText(std::string_view text) override {
        value = std::string(text);
        ++writes;
    }
    std::string text() const override { return value; }
    void setColour(FieldColour c) override { colour = c; }
};

struct Shown {
    StringField version, serial, algorithm, not_before, not_after;
    StringField issuer[6]; // C, ST, L, O, OU, CN
    StringField subject[6];
    StringField key_algorithm, bit_size, public_key, modulus, curve, alt_names;
    int result = 0;
    CertWalk walk;

    ViewerFields fields() {
        return ViewerFields{version,    serial,     algorithm,     not_before, not_after,
                            issuer[0],  issuer[1],  issuer[2],     issuer[3],  issuer[4],
                            issuer[5],  subject[0], subject[1],    subject[2], subject[3],
                            subject[4], subject[5], key_algorithm, bit_size,   public_key,
                            modulus,    curve,      alt_names};
    }
    // Every output, in one line per field, for whole-state comparisons.
    std::string dump() const;
};

// Walks bytes held in a buffer of exactly their size, so that the sanitizer
// sees any read past them.
Shown walk_bytes(const std::vector<std::uint8_t>& der);

// Loads the PEM file with file_to_hex and walks it; result -1 when it did not
// load.
Shown walk_file(const std::string& path, std::vector<std::uint8_t>* der = nullptr);
