// The part size as typed: a count of Kb, or of M or G, that never wraps, shown
// as the number of Kb, whatever its length; anything else is refused.
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::uint64_t KB = 1024;

class PartSize : public ::testing::Test {
  protected:
    void SetUp() override { mkdir((dir / "parts").c_str(), 0755); }
    RunResult run(const std::vector<std::string> &args) {
        return run_dorvane(args, "", dir.path());
    }
    TempDir dir;
};

// Sizes past 32767 Kb cut as typed: two parts, part 1 of exactly that many Kb.
TEST_F(PartSize, SizesPastSixteenBitsCutAsTyped) {
    for (std::uint64_t kb : {32767u, 32768u, 40000u, 65535u, 65536u}) {
        SCOPED_TRACE(kb);
        const std::uint64_t part = kb * KB;
        const std::uint64_t length = part + 1000; // part 2 holds the last 1008 bytes
        const std::string head = random_bytes(4096, 31);
        const std::string tail = random_bytes(2000, 32);
        write_sparse_file(dir / "toto.zip", length, {{0, head}, {length - tail.size(), tail}});

        RunResult r = run({"d", "toto.zip", std::to_string(kb), "parts"});
        EXPECT_EQ(r.out,
                  disassembly_log("toto.zip", std::to_string(kb), part_names("parts/toto", 2)));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002");
        EXPECT_EQ(size_of(dir / "parts/toto.001"), part);
        EXPECT_TRUE(read_range(dir / "parts/toto.001", 0, 8 + head.size()) ==
                    header_bytes("zip", length) + head);
        EXPECT_TRUE(read_file(dir / "parts/toto.002") == tail.substr(tail.size() - 1008));
        if (kb == 65536) { // the first size that a 16-bit count loses entirely
            mkdir((dir / "out").c_str(), 0755);
            RunResult join = run({"a", "parts/toto", "out"});
            EXPECT_EQ(join.status, 0) << join.out;
            EXPECT_TRUE(read_file(dir / "out/toto.zip") == read_file(dir / "toto.zip"));
        }
        ASSERT_EQ(std::system(("rm -rf '" + dir.path() + "'/parts/* '" + dir.path() + "'/out '" +
                               dir.path() + "'/toto.zip")
                                  .c_str()),
                  0);
    }
}

// Every other size text on a 100 Kb file: the line shows the number typed in
// Kb (its sign, its digits without leading zeros), and no size wraps into one
// that cuts the file.
struct SizeRow {
    std::string name;
    std::string text;
    std::string shown;
    int status; // 5, "File is too small !", or 3, "No enough memory !"
};

void PrintTo(const SizeRow &row, std::ostream *os) {
    *os << '\'' << row.text.substr(0, 40) << (row.text.size() > 40 ? "...'" : "'");
}

std::vector<SizeRow> size_rows() {
    const std::string nines(300, '9');
    return {
        {"JustUnderFourGiB", "4194303", "4194303", 5},
        {"PlusSign", "+40000", "40000", 5},
        {"BlanksAndUnit", " \t40000Kb", "40000", 5},
        {"LeadingZeros", "0040000", "40000", 5},
        {"NotOneKb", "65537", "65537", 5},
        {"Not75Kb", "4294967371", "4294967371", 5},
        {"LargestCount", "9007199254740992", "9007199254740992", 5},
        // Times 1024 these are 2^64 and 2^64 + 1024: not 0, nor 1 Kb.
        {"TimesKbIs2To64", "18014398509481984", "18014398509481984", 5},
        {"TimesKbIs2To64Plus1Kb", "18014398509481985", "18014398509481985", 5},
        // 2^64 and 2^64 + 1: not 0, nor 1 Kb.
        {"TwoTo64", "18446744073709551616", "18446744073709551616", 5},
        {"TwoTo64Plus1", "18446744073709551617", "18446744073709551617", 5},
        {"ThreeHundredNines", nines + "Kb", nines, 5},
        {"OnePartExactly", "100", "100", 5},
        {"Negative", "-40000", "-40000", 5},
        {"NegativeNotZero", "-65536", "-65536", 5},
        {"NegativeNotOneKb", "-65535", "-65535", 5},
        {"NegativeThreeHundredNines", "-" + nines, "-" + nines, 5},
        {"MinusZero", "-0", "0", 3},
        {"Zeros", "000", "0", 3},
        {"ZeroWithAUnit", "0M", "0", 3},
        {"PastTheLargestInGb", "17592186044416G", "18446744073709551616", 5},
        {"NegativeInMb", "-1M", "-1024", 5},
    };
}

class SizeTexts : public ::testing::TestWithParam<SizeRow> {};

TEST_P(SizeTexts, AreShownAsTypedAndNeverWrap) {
    const SizeRow &row = GetParam();
    TempDir dir;
    mkdir((dir / "parts").c_str(), 0755);
    write_file(dir / "toto.zip", random_bytes(100 * KB, 33));
    RunResult r = run_dorvane({"d", "toto.zip", row.text, "parts"}, "", dir.path());
    EXPECT_EQ(r.out,
              disassembly_log("toto.zip", row.shown, {},
                              row.status == 5 ? "File is too small !\n" : "No enough memory !\n"));
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(list_dir(dir / "parts"), "");
}

TABLE_ROWS(SizeTexts, size_rows());

// A size with a unit cuts parts of that many Kb, K, M or G in either case,
// with or without a 'b': the line shows it in Kb.
struct UnitRow {
    std::string name;
    std::string text;
    std::string kb_shown;
    std::uint64_t part; // bytes
};

void PrintTo(const UnitRow &row, std::ostream *os) {
    *os << '\'' << row.text << "' is " << row.kb_shown << " Kb";
}

std::vector<UnitRow> unit_rows() {
    return {
        {"BareKb", "3", "3", 3 * KB},          {"LowerK", "3k", "3", 3 * KB},
        {"UpperKb", "3Kb", "3", 3 * KB},       {"LowerKb", "3kb", "3", 3 * KB},
        {"UpperM", "1M", "1024", 1024 * KB},   {"LowerMb", "1mb", "1024", 1024 * KB},
        {"MixedMB", "1mB", "1024", 1024 * KB}, {"PlusSignM", "+1M", "1024", 1024 * KB},
    };
}

class SizeUnits : public ::testing::TestWithParam<UnitRow> {};

TEST_P(SizeUnits, CutPartsOfThatManyKb) {
    const UnitRow &row = GetParam();
    TempDir dir;
    mkdir((dir / "parts").c_str(), 0755);
    // Two parts and a few bytes: three parts whatever the unit.
    const std::string data = random_bytes(2 * row.part + 100, 34);
    write_file(dir / "toto.zip", data);
    RunResult r = run_dorvane({"d", "toto.zip", row.text, "parts"}, "", dir.path());
    EXPECT_EQ(r.out, disassembly_log("toto.zip", row.kb_shown, part_names("parts/toto", 3)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(size_of(dir / "parts/toto.001"), row.part);
    EXPECT_EQ(size_of(dir / "parts/toto.002"), row.part);
    RunResult join = run_dorvane({"a", "parts/toto.001"}, "", dir.path());
    EXPECT_EQ(join.status, 0) << join.out;
    EXPECT_TRUE(read_file(dir / "parts/toto.zip") == data);
}

TABLE_ROWS(SizeUnits, unit_rows());

// A size that is not digits with an optional unit is a bad command line:
// refused before the split says anything, with nothing written.
struct RefusedRow {
    std::string name;
    std::vector<std::string> args; // after 'd'
};

void PrintTo(const RefusedRow &row, std::ostream *os) {
    *os << "dorvane d";
    for (const std::string &arg : row.args)
        *os << " '" << arg << '\'';
}

std::vector<RefusedRow> refused_rows() {
    return {
        {"Fraction", {"toto.zip", "1.5M", "parts"}},
        {"FractionWithoutUnit", {"toto.zip", "0.5", "parts"}},
        {"Word", {"toto.zip", "abc", "parts"}},
        {"TextAfterTheUnit", {"toto.zip", "100Mx", "parts"}},
        {"UnitTwice", {"toto.zip", "100MM", "parts"}},
        {"BytesWithoutAUnit", {"toto.zip", "75b", "parts"}},
        {"AnotherUnit", {"toto.zip", "1T", "parts"}},
        {"BlankAfterTheNumber", {"toto.zip", "75 Kb", "parts"}},
        {"UnitAlone", {"toto.zip", "Kb", "parts"}},
        {"Empty", {"toto.zip", "", "parts"}},
        {"SignAlone", {"toto.zip", "-", "parts"}},
        {"SignThenBlank", {"toto.zip", "+ 5", "parts"}},
        {"SizeAndFileSwapped", {"75", "toto.zip", "parts"}},
        {"SizeAndFileSwappedNoDestination", {"1000", "toto.zip"}},
        {"MissingSourceAndNoSize", {"missing.zip", "big", "nowhere"}},
    };
}

class RefusedSizes : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedSizes, AreBadParametersWithNothingWritten) {
    const RefusedRow &row = GetParam();
    TempDir dir;
    mkdir((dir / "parts").c_str(), 0755);
    const std::string data = random_bytes(100 * KB, 35);
    write_file(dir / "toto.zip", data);
    std::vector<std::string> args = {"d"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run_dorvane(args, "", dir.path());
    EXPECT_EQ(r.out, banner() + "Bad parameters !\n" + closing_line());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list_dir(dir.path()), "parts toto.zip");
    EXPECT_EQ(list_dir(dir / "parts"), "");
    EXPECT_TRUE(read_file(dir / "toto.zip") == data);
}

TABLE_ROWS(RefusedSizes, refused_rows());

// Sizes that no file is longer than still need a source that is there.
TEST_F(PartSize, ASizeTooLargeForAnyFileStillNeedsTheSource) {
    RunResult r = run({"d", "missing.zip", "18446744073709551617", "parts"});
    EXPECT_EQ(r.out, disassembly_log("missing.zip", "18446744073709551617", {},
                                     "File does not exist !\n"));
    EXPECT_EQ(r.status, 4);
}

} // namespace
