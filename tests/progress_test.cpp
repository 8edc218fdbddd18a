// The progress line on plain data, with the clock given as numbers, and the
// copy that shows it, between real files.
#include "console/progress.h"
#include "files/host.h"
#include "parts/copy_steps.h"
#include "parts/format.h"
#include "support/table.h"
#include "support/tree.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct LineRow {
    std::string name;
    std::uint64_t first, done, whole;
    std::int64_t elapsed;
    std::string line;
};

std::vector<LineRow> line_rows() {
    constexpr std::uint64_t four_gib = 4ull << 30;
    return {
        {"AtTheStartOnlyThePercentage", 0, 0, 1000, 0, "    0%"},
        {"ThePercentageIsRoundedDown", 0, 459, 1000, 0, "   45%"},
        {"AHundredOnlyWhenAllIsThere", 0, four_gib - 1, four_gib, 0, "   99%"},
        {"AllThere", 0, four_gib, four_gib, 0, "  100%"},
        {"AFileOfNothingIsAllThere", 0, 0, 0, 0, "  100%"},
        {"ALengthPastAHundredthOfTheLargestCount", 0, UINT64_MAX / 2, UINT64_MAX, 0, "   50%"},
        {"SpeedInMegabytesOfAMillionBytes", 0, 12'300'000, 100'000'000, 1000, "   12%  12.3 MB/s"},
        {"SpeedCountsOnlyWhatTheCopyMoved", 50'000'000, 62'300'000, 100'000'000, 1000,
         "   62%  12.3 MB/s"},
        {"SpeedBelowAMegabyteInKilobytes", 0, 850'000, 100'000'000, 1000, "    0%  850 kB/s"},
        {"ALargeSpeed", 0, 1'000'000'000, 4'000'000'000, 500, "   25%  2000.0 MB/s"},
        {"NoSpeedBeforeTimePasses", 0, 1'000'000, 100'000'000, 0, "    1%"},
        {"NoSpeedBeforeBytesMove", 0, 0, 100'000'000, 2000, "    0%"},
    };
}

class ProgressLine : public ::testing::TestWithParam<LineRow> {};

TEST_P(ProgressLine, ShowsThePercentageAndTheSpeed) {
    const LineRow &row = GetParam();
    Progress progress = start_progress(row.first, row.whole, 5000);
    progress.done = row.done;
    EXPECT_EQ(progress_line(progress, 5000 + row.elapsed), row.line);
}

TABLE_ROWS(ProgressLine, line_rows());

// A copy whose steps end every `step` milliseconds for `span`: the times at
// which the line is shown.
std::vector<std::int64_t> updates_of_a_copy(std::int64_t step, std::int64_t span) {
    std::vector<std::int64_t> shown;
    Progress progress = start_progress(0, 1000, 0);
    if (progress_due(progress, 0)) {
        static_cast<void>(progress_update(progress, 0));
        shown.push_back(0);
    }
    for (std::int64_t now = step; now < span; now += step) {
        progress.done = static_cast<std::uint64_t>(now);
        if (progress_due(progress, now)) {
            static_cast<void>(progress_update(progress, now));
            shown.push_back(now);
        }
    }
    return shown;
}

TEST(ProgressThrottle, TheLineShowsAtOnceThenAtMostFourTimesASecond) {
    // Steps of a fast disk, of a 10 MB/s stick with steps of 1 MiB, and of a
    // step longer than the interval.
    for (const std::int64_t step : {3, 105, 400}) {
        const std::vector<std::int64_t> shown = updates_of_a_copy(step, 10'000);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), 0);
        for (std::size_t i = 1; i < shown.size(); ++i) {
            EXPECT_GE(shown[i] - shown[i - 1], PROGRESS_INTERVAL_MS) << "steps of " << step;
            // Never more than one step late.
            EXPECT_LT(shown[i] - shown[i - 1], PROGRESS_INTERVAL_MS + step) << "steps of " << step;
        }
        EXPECT_LE(shown.size(), 41u) << "steps of " << step;
    }
    EXPECT_EQ(updates_of_a_copy(3, 10'000).size(), 40u);
}

TEST(ProgressText, EachUpdateCoversTheLineBeforeAndTheErasureLeavesItEmpty) {
    Progress progress = start_progress(0, 100'000'000, 0);
    EXPECT_EQ(progress_erasure(progress), "") << "nothing shown, nothing to erase";
    EXPECT_EQ(progress_update(progress, 0), "\r    0%");
    progress.done = 12'300'000;
    EXPECT_EQ(progress_update(progress, 1000), "\r   12%  12.3 MB/s");
    EXPECT_FALSE(progress_due(progress, 1000 + PROGRESS_INTERVAL_MS - 1));
    EXPECT_TRUE(progress_due(progress, 1000 + PROGRESS_INTERVAL_MS));
    // The speed drops below 1 MB/s: a shorter line, padded over the longer.
    progress.done = 13'000'000;
    EXPECT_EQ(progress_update(progress, 20'000), "\r   13%  650 kB/s ");
    EXPECT_EQ(progress_erasure(progress), "\r" + std::string(16, ' ') + "\r");
    EXPECT_EQ(progress_erasure(progress), "") << "erased once";
}

// The copy with its progress forced on, as on a terminal: the same outcome
// and bytes as one Host::copy, the line shown and then erased.
class CopyShowingProgress : public ::testing::Test {
  protected:
    void SetUp() override { set_progress_shown(true); }
    void TearDown() override { set_progress_shown(false); }

    struct Copied {
        CopyOutcome outcome;
        std::string text;
    };
    Copied copy(std::size_t length, std::uint64_t done, std::uint64_t whole) {
        const Stream from = open_file(system_host(), dir / "from", OpenMode::read);
        const Stream to = open_file(system_host(), dir / "to", OpenMode::create);
        EXPECT_TRUE(from && to);
        std::vector<unsigned char> buffer(TRANSFER_BUFFER_SIZE);
        testing::internal::CaptureStdout();
        Copied copied;
        copied.outcome = copy_showing_progress(system_host(), buffer.data(), buffer.size(), length,
                                               from, to, done, whole);
        copied.text = testing::internal::GetCapturedStdout();
        return copied;
    }
    TempDir dir;
};

TEST_F(CopyShowingProgress, CopiesInStepsAndLeavesTheLineEmpty) {
    const std::string bytes = random_bytes(3 * PROGRESS_STEP + 12345, 7);
    write_file(dir / "from", bytes);
    const Copied copied = copy(bytes.size(), 100, bytes.size() + 100);
    EXPECT_EQ(copied.outcome.failed, CopyOutcome::Step::done);
    EXPECT_EQ(read_file(dir / "to"), bytes);
    // Shown at once, and the last thing written empties the line.
    ASSERT_EQ(copied.text.rfind("\r    0%", 0), 0u) << copied.text;
    const std::string erasure = "\r" + std::string(6, ' ') + "\r";
    if (copied.text.size() == 7 + erasure.size())
        EXPECT_EQ(copied.text.substr(7), erasure);
    else // a slow machine took an interval: its lines are as wide as the first or wider
        EXPECT_EQ(copied.text.back(), '\r') << copied.text;
    EXPECT_EQ(copied.text.find('\n'), std::string::npos);
}

TEST_F(CopyShowingProgress, AFailedReadIsTheOutcomeAndTheLineIsErasedAll) {
    write_file(dir / "from", random_bytes(PROGRESS_STEP + 10, 3));
    const Copied copied = copy(2 * PROGRESS_STEP, 0, 2 * PROGRESS_STEP);
    EXPECT_EQ(copied.outcome.failed, CopyOutcome::Step::read);
    EXPECT_EQ(copied.text, "\r    0%\r" + std::string(6, ' ') + "\r");
}

TEST_F(CopyShowingProgress, ACopyOfNothingFailsAsCopyBlockDoes) {
    write_file(dir / "from", "");
    const Copied copied = copy(0, 0, 0);
    EXPECT_EQ(copied.outcome.failed, CopyOutcome::Step::read);
    EXPECT_EQ(copied.text, "\r  100%\r" + std::string(6, ' ') + "\r");
}

} // namespace
