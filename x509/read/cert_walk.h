#pragma once
// The walk over a loaded certificate: it finds each field by the encoded
// lengths of the elements before it and has the decoders show the fields, in
// certificate order.

#include <cstdint>

#include "der/cert_view.h"
#include "x509/read/field.h"

// The viewer's output fields, named after their edit boxes.
struct ViewerFields {
    Field& version_parseu;
    Field& serial_numberu;
    Field& algorithm_parseu;
    Field& not_before_parseu;
    Field& not_after_parseu;
    Field& country_name_parseu;
    Field& state_name_parseu;
    Field& locality_name_parseu;
    Field& org_name_parseu;
    Field& org_unit_name_parseu;
    Field& common_name_parseu;
    Field& country_name_parseus;
    Field& state_name_parseus;
    Field& locality_name_parseus;
    Field& org_name_parseus;
    Field& org_unit_name_parseus;
    Field& common_name_parseus;
    Field& encryption_alg_parseu;
    Field& bit_size_parse;
    Field& public_key_parseu;
    Field& modulus_parseu;
    Field& ec_curveu;
    Field& alt_name_parseu;
};

// What the signature check needs from a walk.
struct CertWalk {
    bool complete = false;        // the whole TBSCertificate is there and every field was reached
    std::uint64_t cursor = 0;     // at the TBSCertificate's tag
    std::uint64_t tbs_length = 0; // T: the TBSCertificate's content length
    std::uint64_t tbs_header = 0; // its tag and length bytes
    std::uint64_t alg_length = 0; // A: content length of its signature AlgorithmIdentifier
};

// Shows the fields of the certificate. Returns kCertNotVersion3 (and shows
// nothing) unless the certificate has an explicit version 3; otherwise 0.
// A truncated or malformed certificate shows the fields found before the
// damage and leaves complete false.
int walk_certificate(const ViewerFields& fields, CertView cert, CertWalk* walk);
