#pragma once
// A value for scripts: what `show --json` prints, built by the inspector from
// the record. Plain data (no JSON library here); a front end writes it out.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inspect {

class Value {
  public:
    enum class Kind : std::uint8_t { null, boolean, integer, string, list, object };

    Value() = default;
    static Value boolean(bool b);
    static Value integer(std::int64_t i);
    static Value string(std::string s);
    static Value list();
    static Value object();

    Kind kind() const { return kind_; }
    bool as_bool() const { return bool_; }
    std::int64_t as_int() const { return int_; }
    const std::string& as_string() const { return string_; }
    const std::vector<Value>& items() const { return items_; }
    const std::vector<std::pair<std::string, Value>>& members() const { return members_; }

    // Adds a member to an object (in order) or an item to a list; returns it.
    Value& add(std::string_view key, Value value);
    Value& push(Value value);
    // The member of an object with this key, or null.
    const Value* find(std::string_view key) const;

  private:
    Kind kind_ = Kind::null;
    bool bool_ = false;
    std::int64_t int_ = 0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

} // namespace inspect
