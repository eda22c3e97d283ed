/*
 * Builds script values through factory functions that set the kind, with add and push appending to
 * the member or item vector. Neither checks the kind, so add belongs on objects and push on lists.
 */
#include "inspect/value.h"

namespace inspect {

Value Value::boolean(bool b) {
    Value v;
    v.kind_ = Kind::boolean;
    v.bool_ = b;
    return v;
}

Value Value::integer(std::int64_t i) {
    Value v;
    v.kind_ = Kind::integer;
    v.int_ = i;
    return v;
}

Value Value::string(std::string s) {
    Value v;
    v.kind_ = Kind::string;
    v.string_ = std::move(s);
    return v;
}

Value Value::list() {
    Value v;
    v.kind_ = Kind::list;
    return v;
}

Value Value::object() {
    Value v;
    v.kind_ = Kind::object;
    return v;
}

Value& Value::add(std::string_view key, Value value) {
    members_.emplace_back(std::string(key), std::move(value));
    // The returned reference points into the vector and stays valid only until the next add on
    // this value.
    return members_.back().second;
}

Value& Value::push(Value value) {
    items_.push_back(std::move(value));
    return items_.back();
}

const Value* Value::find(std::string_view key) const {
    // A linear scan that returns the first member with the key when keys repeat.
    for (const auto& [k, v] : members_)
        if (k == key)
            return &v;
    return nullptr;
}

} // namespace inspect
