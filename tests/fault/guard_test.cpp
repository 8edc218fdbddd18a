// Hostile layouts around a set: links, hard links, FIFOs and folders at the
// names of parts and of the rebuilt file. Whatever stands there, no file of
// the set, the source or anything else is written over, and no run reports
// success with wrong bytes. Each case runs the program as shipped in a fresh
// folder holding the source 'toto.zip' (192000 bytes), its three 75 Kb parts
// in 'p/', and the empty folders 'j/' and 'aside/'.
#include "fault_support.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t KB = 1024;
const std::string data = random_bytes(192000, 41);
const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);
const std::string aborted = "Program aborted !\n";
const std::string refused = "Cannot create file !\n";

// Every regular file under `root` (links not followed) and its bytes.
std::map<std::string, std::string> snapshot(const std::string &root) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), root).string()] = read_file(entry.path().string());
    return files;
}

struct LayoutCase {
    std::string name;
    std::function<void(const TempDir &)> arrange;
    std::vector<std::string> args;
    std::function<std::string()> console; // the expected console text
    int status;
    // Files the run may write, with what they must hold afterwards.
    std::map<std::string, std::string> written;
};

std::string join_log(const std::string &output, const std::vector<std::string> &loaded,
                     const std::string &tail) {
    return assembly_log("p/toto", output, loaded, tail);
}

std::string split_log(const std::vector<std::string> &saved, const std::string &tail) {
    return disassembly_log("toto.zip", "75", saved, tail);
}

void in(const TempDir &dir, const std::function<void()> &steps) {
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    steps();
    fs::current_path(here);
}

void move(const std::string &from, const std::string &to) {
    fs::rename(from, to);
}
void symlink_to(const std::string &target, const std::string &link) {
    fs::create_symlink(target, link);
}
void hard_link(const std::string &existing, const std::string &link) {
    fs::create_hard_link(existing, link);
}
void fifo(const std::string &path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

std::vector<LayoutCase> layout_cases() {
    const std::vector<std::string> p12 = {"p/toto.001", "p/toto.002"};
    const std::string first_two = data.substr(0, 2 * 75 * KB - 8);
    return {
        // Joins.
        {"OutputIsALinkToAMissingPart",
         [](const TempDir &d) {
             in(d, [] {
                 move("p/toto.003", "aside/toto.003");
                 symlink_to("toto.003", "p/toto.zip");
             });
         },
         {"a", "p/toto.001", ""},
         [] { return join_log("p/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        {"APartIsALinkToTheOutputStillToCome",
         [](const TempDir &d) {
             in(d, [] {
                 move("p/toto.003", "aside/toto.003");
                 symlink_to("../j/toto.zip", "p/toto.003");
             });
         },
         {"a", "p/toto.001", "j"},
         [p12] { return join_log("j/toto", p12, "Insert disk to load p/toto.003..." + aborted); },
         8,
         {{"j/toto.zip", first_two}}},
        {"APartIsALinkToTheExistingOutput",
         [](const TempDir &d) {
             in(d, [] {
                 write_file("j/toto.zip", "older file");
                 move("p/toto.002", "aside/toto.002");
                 symlink_to("../j/toto.zip", "p/toto.002");
             });
         },
         {"a", "p/toto.001", "j"},
         [] { return join_log("j/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        {"ALaterPartIsHardLinkedAsTheOutputPastAMissingOne",
         [](const TempDir &d) {
             in(d, [] {
                 move("p/toto.002", "aside/toto.002");
                 hard_link("p/toto.003", "p/toto.zip");
             });
         },
         {"a", "p/toto.001", ""},
         [] { return join_log("p/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        {"TheMiddlePartIsHardLinkedAsTheOutputWhileTheLastIsMissing",
         [](const TempDir &d) {
             in(d, [] {
                 move("p/toto.003", "aside/toto.003");
                 hard_link("p/toto.002", "p/toto.zip");
             });
         },
         {"a", "p/toto.001", ""},
         [] { return join_log("p/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        {"TheFirstPartIsMissingAndALaterOneIsTheOutput",
         [](const TempDir &d) {
             in(d, [] {
                 move("p/toto.001", "aside/toto.001");
                 hard_link("p/toto.003", "p/toto.zip");
             });
         },
         {"a", "p/toto.001", ""},
         [] {
             return assembly_log("p/toto", "p/toto", {},
                                 "Insert disk to load p/toto.001..." + aborted);
         },
         8,
         {}},
        {"TheOutputElsewhereIsHardLinkedToAPart",
         [](const TempDir &d) { in(d, [] { hard_link("p/toto.003", "j/toto.zip"); }); },
         {"a", "p/toto.001", "j"},
         [] { return join_log("j/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        {"TheOutputElsewhereIsALinkToAPart",
         [](const TempDir &d) { in(d, [] { symlink_to("../p/toto.002", "j/toto.zip"); }); },
         {"a", "p/toto.001", "j"},
         [] { return join_log("j/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        {"TheOutputIsAFifo",
         [](const TempDir &d) { in(d, [] { fifo("j/toto.zip"); }); },
         {"a", "p/toto.001", "j"},
         [] { return join_log("j/toto", {"p/toto.001"}, refused); },
         2,
         {}},
        // Splits.
        {"AStaleLinkNamedAsALaterPart",
         [](const TempDir &d) { in(d, [] { symlink_to("toto.001", "j/toto.002"); }); },
         {"d", "toto.zip", "75", "j"},
         [] {
             return split_log({"j/toto.001", "j/toto.002"}, refused);
         },
         2,
         {{"j/toto.001", parts[0]}}},
        {"ADanglingLinkAtPartOne",
         [](const TempDir &d) { in(d, [] { symlink_to("../aside/victim", "j/toto.001"); }); },
         {"d", "toto.zip", "75", "j"},
         [] { return split_log({"j/toto.001"}, refused); },
         2,
         {}},
        {"ALinkToTheSourceAtPartOne",
         [](const TempDir &d) { in(d, [] { symlink_to("../toto.zip", "j/toto.001"); }); },
         {"d", "toto.zip", "75", "j"},
         [] { return split_log({"j/toto.001"}, refused); },
         2,
         {}},
        {"APartNameWithAnotherNameElsewhere",
         [](const TempDir &d) {
             in(d, [] {
                 write_file("aside/backup", "kept as it is");
                 hard_link("aside/backup", "j/toto.002");
             });
         },
         {"d", "toto.zip", "75", "j"},
         [] {
             return split_log({"j/toto.001", "j/toto.002"}, refused);
         },
         2,
         {{"j/toto.001", parts[0]}}},
        {"AFifoAtAPartsName",
         [](const TempDir &d) { in(d, [] { fifo("j/toto.001"); }); },
         {"d", "toto.zip", "75", "j"},
         [] { return split_log({"j/toto.001"}, refused); },
         2,
         {}},
        {"AFolderAtAPartsName",
         [](const TempDir &d) { in(d, [] { fs::create_directory("j/toto.002"); }); },
         {"d", "toto.zip", "75", "j"},
         [] {
             return split_log({"j/toto.001", "j/toto.002"}, refused);
         },
         2,
         {{"j/toto.001", parts[0]}}},
        {"AnOldPlainPartIsOverwritten",
         [](const TempDir &d) { in(d, [] { write_file("j/toto.002", "an older part"); }); },
         {"d", "toto.zip", "75", "j"},
         [] { return split_log(part_names("j/toto", 3), success); },
         0,
         {{"j/toto.001", parts[0]}, {"j/toto.002", parts[1]}, {"j/toto.003", parts[2]}}},
    };
}

class GuardedLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GuardedLayouts, NoFileIsWrittenOverAndNoSuccessWithWrongBytes) {
    const LayoutCase &c = GetParam();
    TempDir dir;
    write_file(dir / "toto.zip", data);
    for (const char *folder : {"p", "j", "aside"})
        mkdir((dir / folder).c_str(), 0755);
    for (std::size_t k = 0; k < parts.size(); ++k)
        write_file(dir / part_names("p/toto", 3)[k], parts[k]);
    c.arrange(dir);
    std::map<std::string, std::string> before = snapshot(dir.path());

    RunResult r = run_dorvane(c.args, "", dir.path());

    EXPECT_EQ(r.out, c.console());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> after = snapshot(dir.path());
    for (const auto &[path, bytes] : c.written) {
        EXPECT_TRUE(after.count(path) && after[path] == bytes) << path << " is not as written";
        after.erase(path);
        before.erase(path);
    }
    EXPECT_TRUE(after == before) << "a file was changed, made or removed";
}

TABLE_ROWS(GuardedLayouts, layout_cases());

// A whole file whose name ends in a number is no part of a set with fewer
// parts: it is rebuilt next to them, over the original or not.
TEST(HostileLayouts, AWholeFileNamedLikeAPartPastTheSetIsRebuiltNextToIt) {
    TempDir dir;
    write_file(dir / "x.123", data);
    ASSERT_EQ(run_dorvane({"d", "x.123", "75", ""}, "", dir.path()).status, 0);
    for (bool original_kept : {true, false}) {
        if (!original_kept)
            fs::remove(dir / "x.123");
        RunResult r = run_dorvane({"a", "x.001", ""}, "", dir.path());
        EXPECT_EQ(r.out, assembly_log("x", "x", part_names("x", 3)));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(read_file(dir / "x.123") == data);
    }
}

// The parts' folder reached through a link: the rebuilt 'toto.003' would be
// part 3 there under another name for the folder.
TEST(HostileLayouts, TheSameFolderByTwoNamesIsOneFolder) {
    TempDir dir;
    mkdir((dir / "p").c_str(), 0755);
    const std::vector<std::string> set = expected_parts(data, "003", 75 * KB);
    for (std::size_t k = 0; k < set.size(); ++k)
        write_file(dir / part_names("p/toto", 3)[k], set[k]);
    fs::create_directory_symlink("p", dir / "q");
    RunResult r = run_dorvane({"a", "q/toto.001", "p"}, "", dir.path());
    EXPECT_EQ(r.out, assembly_log("q/toto", "p/toto", {"q/toto.001"}, refused));
    EXPECT_EQ(r.status, 2);
    for (std::size_t k = 0; k < set.size(); ++k)
        EXPECT_TRUE(read_file(dir / part_names("p/toto", 3)[k]) == set[k]) << k;
}

} // namespace
