#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "all_result_codes.h" // every room's result_codes.h in the tree
#include "base/result_text.h"

namespace {

// Every room's table: each code is negative, defined once, has a text of its
// own, and is the text result_text gives for it.
TEST(ResultText, EveryCodeHasItsOwnText) {
    std::set<std::int32_t> codes;
    std::set<std::string> texts;
    std::size_t rows = 0;
    for (const ResultTable& table : result_text_tables()) {
        for (const ResultText& row : table.rows) {
            ++rows;
            EXPECT_LT(row.code, 0) << row.text;
            EXPECT_TRUE(codes.insert(row.code).second) << row.code << " is defined twice";
            EXPECT_TRUE(texts.insert(std::string(row.text)).second)
                << row.code << " shares its text: " << row.text;
            EXPECT_NE(row.text, "unknown error");
            EXPECT_EQ(result_text(row.code), row.text) << row.code;
        }
    }
    EXPECT_GT(rows, 0u);
}

// Each result_codes.h of the tree registers its table once, under its own
// folder: a room whose header forgets to register is named here.
TEST(ResultText, EveryRoomRegistersItsTable) {
    std::multiset<std::string> registered;
    for (const ResultTable& table : result_text_tables())
        registered.insert(std::string(table.room));
    for (const char* room : kResultCodeRooms)
        EXPECT_EQ(registered.count(room), 1u) << room << "/result_codes.h";
    EXPECT_EQ(registered.size(), std::size(kResultCodeRooms));
}

TEST(ResultText, SuccessAndUnknownCodes) {
    EXPECT_EQ(result_text(0), "success");
    for (const std::int32_t code : {-3, -100, -1204, 1, INT32_MIN}) {
        EXPECT_EQ(result_text(code), "unknown error") << code;
    }
}

} // namespace
