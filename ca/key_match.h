#pragma once
// Whether a private key is the private half of the public key a
// certificate or a request carries: the local CA's key and its certificate,
// a bundle's key and its leaf.

#include "keys/private_key.h"
#include "x509/read/cert_record.h"

template <typename Record> bool key_belongs_to(const keys::PrivateKey& key, const Record& record) {
    const x509::PublicKey& public_key = record.key;
    switch (public_key.algorithm) {
    case x509::KeyAlgorithm::rsa:
        return keys::matches_rsa_public_key(key, record.bytes(public_key.modulus),
                                            record.bytes(public_key.exponent));
    case x509::KeyAlgorithm::ec:
        if (public_key.curve == x509::NamedCurve::p256)
            return keys::matches_ec_public_key(key, keys::EcCurve::p256,
                                               record.bytes(public_key.point));
        if (public_key.curve == x509::NamedCurve::p384)
            return keys::matches_ec_public_key(key, keys::EcCurve::p384,
                                               record.bytes(public_key.point));
        return false;
    default:
        return false;
    }
}
