#pragma once
// The file of `show` and `lint`: certificates (PEM, a bundle, DER) or a
// request, opened by the inspector's one rule, and the certificate of a
// bundle that --index names.

#include <optional>
#include <string>

#include "cli/diagnostics.h"
#include "inspect/open_file.h"

namespace CLI {
class App;
}

struct InspectInput {
    std::string file;
    int index = 1; // 1-based, in file order
};

// FILE and --index.
void add_inspect_input(CLI::App& command, InspectInput& input);

struct OpenedInput {
    inspect::OpenedFile file;
    std::size_t chosen = 0; // 0-based index of the certificate --index names
};

// The file opened, or the error line written and *status set: a file that
// cannot be read or holds neither certificates nor a request, or an --index
// past the last certificate. `show` reads as readable, `lint` strictly.
std::optional<OpenedInput> open_inspect_input(const InspectInput& input, int* status,
                                              x509::Reading reading = x509::Reading::strict);
