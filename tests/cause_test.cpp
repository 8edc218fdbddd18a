// The cause line on standard error stays one line whatever the path holds.
#include "console/cause.h"
#include "support/table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Escape {
    std::string name;
    std::string text;
    std::string shown;
};

std::vector<Escape> escapes() {
    return {
        {"PlainTextStays", "photo.001", "photo.001"},
        {"LineFeed", "a\nb.001", "a\\nb.001"},
        {"CarriageReturn", "a\rb", "a\\rb"},
        {"Tab", "a\tb", "a\\tb"},
        {"OtherControlsInHex", std::string("a\0b\x1b", 4) + "\x7f", "a\\x00b\\x1B\\x7F"},
        // A Windows path is made of backslashes: they are no escape of ours.
        {"BackslashesStay", "C:\\disks\\photo.001", "C:\\disks\\photo.001"},
        {"Utf8Stays", "caf\xc3\xa9\xe2\x82\xac.001", "caf\xc3\xa9\xe2\x82\xac.001"},
        {"Space", "a b", "a b"},
    };
}

class EscapeControls : public ::testing::TestWithParam<Escape> {};

TEST_P(EscapeControls, LeavesOneLineAndEverythingElseAsItIs) {
    const Escape &row = GetParam();
    EXPECT_EQ(escape_controls(row.text), row.shown);
}

TABLE_ROWS(EscapeControls, escapes());

} // namespace
