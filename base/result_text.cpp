#include "base/result_text.h"

namespace {

// Filled while the program starts (the rooms' inline registrations run
// before main), read only afterwards; a function's static, so that it exists
// before the first registration whatever the order of the files.
std::vector<ResultTable>& tables() {
    static std::vector<ResultTable> registered;
    return registered;
}

} // namespace

bool register_result_texts(std::string_view room, std::span<const ResultText> rows) {
    tables().push_back({room, rows});
    return true;
}

std::string_view result_text(std::int32_t code) {
    if (code == 0)
        return "success";
    for (const ResultTable& table : tables())
        for (const ResultText& row : table.rows)
            if (row.code == code)
                return row.text;
    return "unknown error";
}

const std::vector<ResultTable>& result_text_tables() {
    return tables();
}
