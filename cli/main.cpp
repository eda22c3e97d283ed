// certivane-cli: RSA keys with self-signed certificates or PKCS#10 requests,
// and the viewer's reading of a PEM certificate, from the command line. This
// is the only file that sees the option parser.

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "certivane_version.h"
#include "cli/diagnostics.h"
#include "cli/generate_command.h"
#include "cli/inspect_command.h"

namespace {

struct GenerateCommand {
    GenerateKind kind;
    GenerateOptions options;
    CLI::App* command = nullptr;
    CLI::Option* days = nullptr;
};

struct InspectCommand {
    InspectKind kind;
    InspectOptions options;
    CLI::App* command = nullptr;
    CLI::Option* roots = nullptr;
};

void add_generate_command(CLI::App& app, GenerateCommand& c) {
    const bool certificate = c.kind == GenerateKind::self_signed;
    GenerateOptions& o = c.options;
    c.command = certificate ? app.add_subcommand("selfsign", "Generate a fresh RSA key and a "
                                                             "self-signed X.509 v3 certificate")
                            : app.add_subcommand("request", "Generate a fresh RSA key and a "
                                                            "PKCS#10 certificate request");
    CLI::App& command = *c.command;
    command.add_option("--cn", o.common_name, "Common name (required)")->required();
    command.add_option("--country", o.country, "Country, two letters");
    command.add_option("--state", o.state, "State or province");
    command.add_option("--locality", o.locality, "Locality");
    command.add_option("--org", o.organization, "Organization");
    command.add_option("--unit", o.unit, "Organizational unit");
    if (certificate) {
        command
            .add_option("--san", o.alt_names,
                        "Alternative name: DNS name, IP address or e-mail address; "
                        "repeat the option for more names")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        command.add_flag("--ca", o.is_ca, "Make a CA certificate");
    }
    command.add_flag("--pss", o.pss, "Sign with RSASSA-PSS instead of PKCS#1 v1.5 (both SHA-256)");
    command.add_option("--bits", o.key_bits, "Key length: 2048, 3072 or 4096 (default 2048)")
        ->type_name("BITS");
    if (certificate)
        c.days = command.add_option("--days", o.days, "Validity in days (default: one year)")
                     ->type_name("DAYS");
    command.add_option("--key-out", o.key_out, "Private key file to write (PEM)")->required();
    command
        .add_option(certificate ? "--cert-out" : "--out", o.output,
                    certificate ? "Certificate file to write (PEM)" : "Request file to write (PEM)")
        ->required();
}

void add_inspect_command(CLI::App& app, InspectCommand& c) {
    const bool show = c.kind == InspectKind::show;
    InspectOptions& o = c.options;
    c.command = show ? app.add_subcommand("show", "Show the fields of a PEM certificate as the "
                                                  "viewer does, then the signature verdict")
                     : app.add_subcommand("verify", "Verify the signature of a PEM certificate "
                                                    "with its issuer's key from the root store");
    c.command->add_option("FILE", o.file, "The PEM certificate")->required();
    c.roots = c.command->add_option(
        "--roots", o.roots,
        "Root store folder with one \"<issuer common name>.crt\" per issuer (default: RootCA)");
    if (show)
        c.command->add_flag("--json", o.json, "Print the fields as one JSON object");
}

int parse_failure(CLI::App& app, const CLI::ParseError& error) {
    // --help and --version arrive as "errors" with status 0; they print to stdout.
    if (error.get_exit_code() == 0)
        return app.exit(error);
    return report_error(error.what());
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates RSA keys with self-signed X.509 v3 certificates or PKCS#10 "
                 "requests, and shows and verifies PEM certificates.",
                 std::string(kProgramName)};
    app.set_version_flag("--version", std::string(kProgramName) + " " + kCertivaneVersion,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Exit status: 0 done or \"Valid\"; 1 a verdict other than \"Valid\"; "
               "2 wrong usage or input that cannot be used.");

    GenerateCommand selfsign{GenerateKind::self_signed, {}};
    GenerateCommand request{GenerateKind::request, {}};
    InspectCommand show{InspectKind::show, {}};
    InspectCommand verify{InspectKind::verify, {}};
    add_generate_command(app, selfsign);
    add_generate_command(app, request);
    add_inspect_command(app, show);
    add_inspect_command(app, verify);

    // The parser would only say that a command is required.
    const std::string_view first = argc > 1 ? argv[1] : "-";
    if (first.empty() || (first[0] != '-' && first != "selfsign" && first != "request" &&
                          first != "show" && first != "verify"))
        return report_error(argv[1], "unknown command; use selfsign, request, show or verify");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return parse_failure(app, error);
    }
    for (GenerateCommand* c : {&selfsign, &request}) {
        if (c->command->parsed()) {
            c->options.days_given = c->days != nullptr && c->days->count() > 0;
            return run_generate_command(c->kind, c->options);
        }
    }
    InspectCommand& c = show.command->parsed() ? show : verify;
    c.options.roots_given = c.roots->count() > 0;
    return run_inspect_command(c.kind, c.options);
}
