// `key convert`: a private key file into another format: PKCS#1 (for RSA,
// as the generators write it), PKCS#8, or PKCS#8 under a passphrase. The
// input may be protected; its passphrase is asked for when it is.

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/passphrase_input.h"
#include "keys/key_encoding.h"
#include "x509/write/key_file.h"
#include "x509/write/result_codes.h"

namespace {

// IN and --out are required. The parser makes --encrypt exclude --pkcs8, so at most one of pkcs8
// and encrypt is set.
struct ConvertOptions {
    std::string in;
    std::string out;
    bool pkcs8 = false;
    bool encrypt = false;
    std::string passphrase_file;
    std::string key_passphrase_file;
};

// These codes mean the output file could not be written, and they exit as a failure (kExitFailed);
// any other nonzero writer code exits as a usage error.
bool is_write_failure(std::int32_t rc) {
    return rc == kWriteCannotCreate || rc == kWriteFailed || rc == kWriteCannotReplace;
}

// The output path is checked before the key is read, so a bad --out fails without asking for any
// passphrase.
int run_convert(const ConvertOptions& o) {
    if (std::optional<InputError> bad = check_output_paths({{"--out", o.out}}))
        return report_error(bad->subject, bad->reason);
    // The input's passphrase: --key-passphrase-file, or --passphrase-file
    // when that is not the new one.
    PassphraseSource input{"--key-passphrase-file", o.key_passphrase_file};
    // Without --encrypt no new passphrase is wanted, so --passphrase-file can stand for IN's. With
    // --encrypt it stays the new one, and IN's comes from --key-passphrase-file or else the
    // terminal.
    if (!o.encrypt && input.path.empty())
        input = {"--passphrase-file", o.passphrase_file};
    const PassphraseSource output{"--passphrase-file", o.passphrase_file};
    // Only with --encrypt can the two sources be different options; both being "-" would need two
    // first lines from one standard input.
    if (o.encrypt && both_read_stdin(input, output))
        return report_error("--key-passphrase-file",
                            "standard input can give only one of the passphrases");
    // Without --encrypt, both options would name IN's single passphrase, so giving both is refused
    // rather than picking one.
    if (!o.encrypt && !o.key_passphrase_file.empty() && !o.passphrase_file.empty())
        return report_error("--passphrase-file",
                            "only the input has a passphrase; give it once (without --encrypt)");

    keys::PrivateKey key;
    // read_key_file asks for IN's passphrase only when the key turns out to be protected.
    if (const int status = read_key_file(o.in, input, &key); status != kExitDone)
        return status;
    keys::Passphrase passphrase;
    // The default is the traditional format (PKCS#1 for RSA); --pkcs8 or --encrypt change it.
    keys::KeyFileFormat format =
        o.pkcs8 ? keys::KeyFileFormat::pkcs8 : keys::KeyFileFormat::traditional;
    if (o.encrypt) {
        format = keys::KeyFileFormat::pkcs8_encrypted;
        // The new passphrase is asked for only after IN has been read, so a bad IN never prompts
        // for it. new_key means it is asked twice and may not be empty.
        if (const int status = obtain_passphrase(output, PassphraseUse::new_key,
                                                 "New passphrase for " + o.out + ": ", &passphrase);
            status != kExitDone)
            return status;
    }
    const std::int32_t rc =
        write_private_key_file(key, o.out.c_str(), format, o.encrypt ? &passphrase : nullptr);
    if (rc != 0)
        return report_error(o.out, result_text(rc),
                            is_write_failure(rc) ? kExitFailed : kExitUsage);
    return kExitDone;
}

CommandRun setup(CLI::App& command) {
    // `key` on its own is rejected by the parser; exactly one subcommand, convert, must follow.
    command.require_subcommand(1);
    auto options = std::make_shared<ConvertOptions>();
    ConvertOptions& o = *options;
    CLI::App* convert = command.add_subcommand(
        "convert", "Write a private key in another format: PKCS#1 (RSA, the default), PKCS#8, "
                   "or PKCS#8 under a passphrase (PBES2: PBKDF2-HMAC-SHA-256, AES-256-CBC)");
    convert->add_option("IN", o.in, "Private key file to read (PEM or DER; may be protected)")
        ->required();
    convert->add_option("--out", o.out, "Key file to write (PEM, owner-only)")->required();
    CLI::Option* pkcs8 = convert->add_flag("--pkcs8", o.pkcs8, "Write PKCS#8 \"PRIVATE KEY\"");
    convert
        ->add_flag("--encrypt", o.encrypt,
                   "Protect the key with a passphrase (PKCS#8 \"ENCRYPTED PRIVATE KEY\")")
        ->excludes(pkcs8);
    convert
        ->add_option("--passphrase-file", o.passphrase_file,
                     "With --encrypt: the new passphrase; otherwise IN's. The first line of the "
                     "file, \"-\" for standard input; without it the terminal asks")
        ->type_name("FILE");
    convert
        ->add_option("--key-passphrase-file", o.key_passphrase_file,
                     "IN's passphrase when IN is protected (the first line of the file, \"-\" "
                     "for standard input)")
        ->type_name("FILE");
    return [options] { return run_convert(*options); };
}

const CommandRegistration registration{
    {"key", "Private key files: convert between PKCS#1, PKCS#8 and protected PKCS#8", &setup}};

} // namespace
