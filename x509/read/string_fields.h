#pragma once
// The field interface over plain strings, and the viewer's fields held as
// such: what the command line prints and the tests compare.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "x509/read/cert_walk.h"
#include "x509/read/field.h"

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
    // Every field in the order of the viewer (and of ViewerFields).
    std::array<const StringField*, 23> all() const {
        return {&version,    &serial,     &algorithm,  &not_before, &not_after,  &issuer[0],
                &issuer[1],  &issuer[2],  &issuer[3],  &issuer[4],  &issuer[5],  &subject[0],
                &subject[1], &subject[2], &subject[3], &subject[4], &subject[5], &key_algorithm,
                &bit_size,   &public_key, &modulus,    &curve,      &alt_names};
    }
};
