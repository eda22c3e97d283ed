#pragma once
// The inspector's values (inspect/value.h) as JSON, member order kept.

#include <nlohmann/json.hpp>

#include "inspect/value.h"

nlohmann::ordered_json to_json(const inspect::Value& value);

// The JSON text of an object, two spaces per level, then a new line;
// bytes of a file that are not UTF-8 are replaced, never thrown on.
std::string json_text(const nlohmann::ordered_json& object);
