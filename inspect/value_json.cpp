#include "inspect/value_json.h"

// Converts a Value tree to ordered JSON recursively, lists item by item and objects member by
// member in their stored order.
nlohmann::ordered_json to_json(const inspect::Value& value) {
    using Kind = inspect::Value::Kind;
    switch (value.kind()) {
    case Kind::null:
        return nullptr;
    case Kind::boolean:
        return value.as_bool();
    case Kind::integer:
        return value.as_int();
    case Kind::string:
        return value.as_string();
    case Kind::list: {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const inspect::Value& item : value.items())
            list.push_back(to_json(item));
        return list;
    }
    case Kind::object: {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, member] : value.members())
            object[key] = to_json(member);
        return object;
    }
    }
    // Reached only for a kind outside the enumerators.
    return nullptr;
}

std::string json_text(const nlohmann::ordered_json& object) {
    return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
