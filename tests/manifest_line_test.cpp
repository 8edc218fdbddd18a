// Manifest lines as sha256sum writes and reads them.
#include "digest/digest.h"
#include "parts/manifest_line.h"
#include "support/table.h"
#include "support/tree.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// LineOfName compares a line built from HEX with sha256sum's own line for a file holding "test",
// so HEX must be the digest sha256sum computes for that content.
const std::string HEX = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

Digest digest_of(const std::string &hex) {
    // 32 is the byte length of a SHA-256 digest, which is 64 hex digits as in HEX.
    return digest_of_hex(hex, 32).digest;
}

// What sha256sum itself writes for file `name` in `folder`.
std::string sha256sum_line(const std::string &folder, const std::string &name) {
    // The name is passed through an environment variable, so the shell never splits or unquotes
    // it; spaces, newlines and backslashes reach sha256sum as one argument, and "--" stops it from
    // being read as an option.
    setenv("MANIFEST_NAME", name.c_str(), 1);
    const std::string command = "cd '" + folder + "' && sha256sum -- \"$MANIFEST_NAME\"";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char bytes[256];
    // The pipe is read to end of file; if popen failed, the empty result makes the comparison
    // fail.
    for (std::size_t got; pipe && (got = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;)
        out.append(bytes, got);
    if (pipe)
        pclose(pipe);
    return out;
}

struct Name {
    std::string name;
    std::string file;
};

// Besides the plain name, each row holds a character that sha256sum escapes (backslash, newline or
// carriage return), or a space, which it leaves as it is.
std::vector<Name> names() {
    return {{"Plain", "toto.001"},     {"Space", "my toto.001"},       {"Newline", "a\nb.001"},
            {"Backslash", "c\\d.001"}, {"CarriageReturn", "e\rf.001"}, {"All", "\\\n\r.001"}};
}

class LineOfName : public ::testing::TestWithParam<Name> {};

// sha256sum escapes a name with a backslash or a line end, and marks the line.
TEST_P(LineOfName, IsTheOneSha256sumWritesAndReadsBack) {
    const std::string &name = GetParam().file;
    TempDir dir;
    write_file(dir / name, "test");
    const std::string theirs = sha256sum_line(dir.path(), name);
    const std::string ours = manifest_line(digest_of(HEX), name);
    EXPECT_EQ(ours, theirs);
    // manifest_line_size must predict the built line's exact length, trailing newline included.
    EXPECT_EQ(manifest_line_size(name), ours.size());
    // The trailing newline is stripped first, because read_manifest_line takes one line without
    // its end.
    const ManifestEntry entry = read_manifest_line(ours.substr(0, ours.size() - 1));
    ASSERT_TRUE(entry.found);
    EXPECT_EQ(entry.name, name);
    EXPECT_TRUE(entry.digest == digest_of(HEX));
}

TABLE_ROWS(LineOfName, names());

// Each line form that `sha256sum -c` reads, and what it lists.
struct Form {
    std::string name;
    std::string line;
    bool found;
    std::string file;
};

std::vector<Form> forms() {
    // An upper-case hash reads as the same digest.
    const std::string upper = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    return {
        {"Text", HEX + "  toto.001", true, "toto.001"},
        {"Binary", HEX + " *toto.001", true, "toto.001"},
        {"CarriageReturn", HEX + "  toto.001\r", true, "toto.001"},
        {"OnlyOneCarriageReturnGoes", HEX + "  toto.001\r\r", true, "toto.001\r"},
        {"LeadingBlanks", " \t" + HEX + "  toto.001", true, "toto.001"},
        {"TabAfterHash", HEX + "\t toto.001", true, "toto.001"},
        {"UpperCaseHash", upper + "  toto.001", true, "toto.001"},
        {"Escaped", "\\" + HEX + "  a\\nb\\\\c\\r", true, "a\nb\\c\r"},
        {"Tag", "SHA256 (toto.001) = " + HEX, true, "toto.001"},
        {"TagCarriageReturn", "SHA256 (toto.001) = " + HEX + "\r", true, "toto.001"},
        {"TagTight", "SHA256(toto.001)=" + HEX, true, "toto.001"},
        {"TagNameWithParenthesis", "SHA256 (a) b) = " + HEX, true, "a) b"},
        {"TagEscaped", "\\SHA256 (a\\nb) = " + HEX, true, "a\nb"},
        {"UnknownEscape", "\\" + HEX + "  a\\tb", false, ""},
        {"EscapeAtEnd", "\\" + HEX + "  ab\\", false, ""},
        {"UnescapedBackslashKept", HEX + "  c\\d", true, "c\\d"},
        {"ShortHash", HEX.substr(1) + "  toto.001", false, ""},
        {"NotHex", "x" + HEX.substr(1) + "  toto.001", false, ""},
        {"Reversed", HEX + " toto.001", true, "toto.001"},
        {"NoName", HEX + "  ", false, ""},
        {"OtherTag", "MD5 (toto.001) = " + HEX.substr(0, 32), false, ""},
        {"TagShortHash", "SHA256 (toto.001) = " + HEX.substr(1), false, ""},
        {"Comment", "# " + HEX + "  toto.001", false, ""},
        {"Blank", "", false, ""},
    };
}

class ManifestForm : public ::testing::TestWithParam<Form> {};

TEST_P(ManifestForm, ReadsAsSha256sumReadsIt) {
    const Form &form = GetParam();
    const ManifestEntry entry = read_manifest_line(form.line);
    // found is always compared, while the name and the digest are checked only when a line is
    // expected to be read.
    EXPECT_EQ(entry.found, form.found);
    if (form.found) {
        EXPECT_EQ(entry.name, form.file);
        EXPECT_TRUE(entry.digest == digest_of(HEX));
    }
}

TABLE_ROWS(ManifestForm, forms());

} // namespace
