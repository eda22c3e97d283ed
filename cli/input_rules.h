#pragma once
// The generator's input rules are the core's (jobs/generate_inputs.h);
// this is where the command line names what they refuse: the option each
// input comes from, and the error line for a refusal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/generate_job.h"
#include "jobs/generate_inputs.h"

// The option an input is given with ("--cn", "--key-out", ...); the output
// file's option depends on the command.
std::string_view option_for(generate_field field, GenerateKind kind);

// The error line for a refused input: the option (or the file, for a path
// that cannot be used) and the reason, quoting what was typed. `params` are
// those the rules were applied to, made from `options`.
InputError describe_refusal(const input_problem& refused, GenerateKind kind,
                            const GenerateOptions& options, const generate_params& params);

// "2048, 3072 or 4096": the sizes the generator makes.
std::string key_size_list();

// The reason for a curve name the rules refuse.
std::string not_a_curve(std::string_view typed);

// The reasons for a number that does not even parse.
std::string not_a_key_size(std::string_view typed);
std::string not_a_number_of_days(std::string_view typed);

// The reason for a text the rules refused (empty, not text, too long), with
// the field's upper bound.
std::string text_reason(std::int32_t code, generate_field field);

// The error line for a file path the rules refused: the path itself with
// the system's words where there are some (the option when it is empty).
InputError path_refusal(std::int32_t code, std::string_view option, const std::string& path);

// A decimal number with an optional sign and nothing around it, held to
// the range of a job's parameter (the rules refuse anything that far out);
// nullopt when it is not a number a 64-bit integer holds.
std::optional<std::int32_t> decimal(const std::string& text);

// Output files of the commands beyond the generator, on the core's path rule:
// each must be creatable, and no two may be one file. Pairs of (option,
// path); the first refusal, if any.
std::optional<InputError>
check_output_paths(const std::vector<std::pair<std::string, std::string>>& outputs);
