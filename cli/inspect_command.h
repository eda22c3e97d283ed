#pragma once
// The two reading subcommands: `show` (the viewer's fields and the verdict)
// and `verify` (the verdict alone).

#include <string>

struct InspectOptions {
    std::string file;
    std::string roots = "RootCA"; // as the window: RootCA in the current directory
    bool roots_given = false;
    bool json = false;
};

enum class InspectKind { show, verify };

int run_inspect_command(InspectKind kind, const InspectOptions& options);
