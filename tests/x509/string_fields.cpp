/*
 * Test-side bodies for Shown: a dump of its twenty-three string fields, and two ways to run the
 * certificate walk into them. walk_file loads a PEM with file_to_hex, copies the bytes into a
 * vector and passes that to walk_bytes. walk_bytes copies them once more into a heap buffer of
 * exactly their size, then runs walk_certificate, which fills the Shown's fields, result and walk
 * record.
 */
#include "string_fields.h"

#include <cstdlib>
#include <memory>

#include "x509/cert_loader.h"

std::string Shown::dump() const {
    std::string out;
    const StringField* all[] = {&version,    &serial,     &algorithm,     &not_before, &not_after,
                                &issuer[0],  &issuer[1],  &issuer[2],     &issuer[3],  &issuer[4],
                                &issuer[5],  &subject[0], &subject[1],    &subject[2], &subject[3],
                                &subject[4], &subject[5], &key_algorithm, &bit_size,   &public_key,
                                &modulus,    &curve,      &alt_names};
    for (const StringField* f : all)
        out += f->value + "\n";
    return out;
}

Shown walk_bytes(const std::vector<std::uint8_t>& der) {
    Shown shown;
    // Empty input still gets a one-byte allocation, but the view passes der.size(), so that byte
    // is never part of the walked input.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[der.empty() ? 1 : der.size()]);
    std::copy(der.begin(), der.end(), exact.get());
    shown.result = walk_certificate(shown.fields(), CertView{exact.get(), der.size()}, &shown.walk);
    return shown;
}

Shown walk_file(const std::string& path, std::vector<std::uint8_t>* der) {
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    // Any nonzero return leaves every field empty and sets result to -1.
    if (file_to_hex(&bytes, &length, path.c_str()) != 0) {
        Shown failed;
        failed.result = -1;
        return failed;
    }
    std::vector<std::uint8_t> copy(bytes, bytes + length);
    // The bytes from file_to_hex are released with free once they have been copied.
    std::free(bytes);
    if (der != nullptr)
        *der = copy;
    return walk_bytes(copy);
}
