// certivane-cli: RSA keys with self-signed certificates or PKCS#10 requests,
// and the viewer's reading of a PEM certificate, from the command line. The
// subcommands are the files cli/*_command.cpp, each registered with
// command_registry.h; this file only builds the parser from them.

#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "certivane_version.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"

namespace {

struct ParsedCommand {
    CLI::App* parser = nullptr;
    CommandRun run;
};

int parse_failure(CLI::App& app, const CLI::ParseError& error) {
    // --help and --version arrive as "errors" with status 0; they print to stdout.
    if (error.get_exit_code() == 0)
        return app.exit(error);
    return report_error(error.what());
}

std::string command_names(const std::vector<CommandEntry>& commands) {
    std::string names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0)
            names += i + 1 == commands.size() ? " or " : ", ";
        names += commands[i].name;
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates RSA keys with self-signed X.509 v3 certificates or PKCS#10 "
                 "requests, keeps a local CA that issues server and client certificates, and "
                 "shows and verifies PEM certificates.",
                 std::string(kProgramName)};
    app.set_version_flag("--version", std::string(kProgramName) + " " + kCertivaneVersion,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.footer(std::string(kExitStatusHelp));

    const std::vector<CommandEntry> commands = registered_commands();
    std::vector<ParsedCommand> parsed;
    bool known = false;
    const std::string_view first = argc > 1 ? argv[1] : "-";
    for (const CommandEntry& entry : commands) {
        CLI::App* parser =
            app.add_subcommand(std::string(entry.name), std::string(entry.description));
        parsed.push_back({parser, entry.setup(*parser)});
        known = known || first == entry.name;
    }
    // The parser would only say that a command is required.
    if (!known && (first.empty() || first[0] != '-'))
        return report_error(argv[1], "unknown command; use " + command_names(commands));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return parse_failure(app, error);
    }
    for (const ParsedCommand& command : parsed) {
        if (command.parser->parsed())
            return command.run();
    }
    return report_error("no command given");
}
