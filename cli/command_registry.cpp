#include "cli/command_registry.h"

#include <algorithm>

namespace {

// Filled by the registrations of the command files during static
// initialisation, whose order across files is unspecified; a function-local
// static exists before the first of them runs.
std::vector<CommandEntry>& entries() {
    static std::vector<CommandEntry> all;
    return all;
}

} // namespace

CommandRegistration::CommandRegistration(const CommandEntry& entry) {
    entries().push_back(entry);
}

std::vector<CommandEntry> registered_commands() {
    std::vector<CommandEntry> sorted = entries();
    std::sort(sorted.begin(), sorted.end(),
              [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
    return sorted;
}
