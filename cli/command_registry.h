#pragma once
// The subcommands of certivane-cli. Each lives in its own file,
// cli/<name>_command.cpp, and registers itself there with a static
// CommandRegistration; main() adds every registered command to the parser,
// so that a new subcommand is one new file and no list elsewhere.

#include <functional>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// What a command does once the line has been parsed; returns the exit status.
using CommandRun = std::function<int()>;

struct CommandEntry {
    std::string_view name;        // the word on the command line, "selfsign"
    std::string_view description; // its line in --help
    // Adds the command's options to its parser and returns the routine that
    // runs it; the routine owns whatever the options are parsed into.
    CommandRun (*setup)(CLI::App& command) = nullptr;
};

// Registers a command when the program starts: define one, at namespace
// scope, in the command's file.
class CommandRegistration {
  public:
    explicit CommandRegistration(const CommandEntry& entry);
};

// Every registered command, in the order of their names.
std::vector<CommandEntry> registered_commands();
