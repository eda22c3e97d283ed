#pragma once
// Certificates made at test time with the openssl command line. Keys are
// made once per test binary and shared; every file lives in one temporary
// directory that is removed when the binary ends.

#include <string>
#include <vector>

#include "support/command.h"

// Quotes a word for the shell.
std::string shell_quote(const std::string& word);

// The shared temporary directory of this test binary.
const std::string& kit_dir();

// A private key file of the given kind, made on first use: rsa2048, rsa3072,
// rsa4096, rsa2047, rsa2049, rsa8192, p224, p256, p384, p521, brainpool256, ed25519, ed448, rsapss,
// dsa.
const std::string& kit_key(const std::string& kind);

// A self-signed PEM certificate for the key kind, made with
// `openssl req -x509` and the extra arguments (subject, digest, -addext ...).
// Returns the path of the new file.
std::string kit_cert(const std::string& key_kind, const std::string& arguments);

// Text that openssl reports for the file (arguments after `x509 -in FILE`).
std::string kit_x509(const std::string& path, const std::string& arguments);

// The DER bytes of a PEM certificate, as openssl converts them.
std::vector<unsigned char> kit_der(const std::string& path);

// Writes text to a new file in the shared directory and returns its path.
std::string kit_write(const std::string& name, const std::string& text);
