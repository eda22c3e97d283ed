#pragma once
// Where a command's passphrases come from: never the command line (other
// users see it), but a file named by an option ("-" for standard input, the
// first line either way) or, without one, the terminal with echo off
// (/dev/tty, so that a redirected standard input does not answer). A new
// passphrase is asked twice. The bytes live only in wiped buffers.

#include <string>
#include <string_view>

#include "keys/passphrase.h"
#include "keys/private_key.h"

namespace CLI {
class App;
}

struct PassphraseSource {
    std::string option; // "--passphrase-file", named in the messages
    std::string path;   // empty: ask on the terminal; "-": standard input
};

enum class PassphraseUse {
    existing,   // opens something: asked once
    new_key,    // protects a new key file: asked twice, not empty
    new_bundle, // protects a new PKCS#12 bundle: asked twice; empty refused here too
};

// Reads or asks for a passphrase and checks it (UTF-8, length, not empty
// for a new one). 0, or the exit status after the error line was written.
int obtain_passphrase(const PassphraseSource& source, PassphraseUse use, std::string_view prompt,
                      keys::Passphrase* out);

// Reads and checks the key file, asking for its passphrase (once) when the
// key turns out to be protected. 0, or the exit status after the error line.
int read_key_file(const std::string& path, const PassphraseSource& source, keys::PrivateKey* key);

// With --encrypt-key (encrypt true): the new key's passphrase from
// --passphrase-file `file`, or asked twice on the terminal with `prompt`,
// into *passphrase, and *use pointed at it; without it nothing is done. 0,
// or the exit status after the error line.
int new_key_passphrase(bool encrypt, const std::string& file, std::string_view prompt,
                       keys::Passphrase* passphrase, const keys::Passphrase** use);

// Both sources reading standard input cannot both have its first line.
bool both_read_stdin(const PassphraseSource& a, const PassphraseSource& b);
