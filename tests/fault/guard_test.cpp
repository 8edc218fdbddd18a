// Hostile layouts around a set: links, hard links, FIFOs and folders at the
// names of parts and of the rebuilt file. Whatever stands there, no file of
// the set, the source or anything else is written over, and no run reports
// success with wrong bytes. Each case runs the program as shipped in a fresh
// folder holding the source 'toto.zip' (192000 bytes), its three 75 Kb parts
// in 'p/', and the empty folders 'j/' and 'aside/'.
#include "fault_support.h"
#include "support/causes.h"
#include "support/run.h"
#include "support/stick.h"
#include "support/table.h"
#include "support/tree.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t KB = 1024;
const std::string data = random_bytes(192000, 41);
const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);
const std::string aborted = "Program aborted !\n";
// 'ΦΩΤΟΓΡΑΦΙΕΣ' and 'φωτογραφιες', with a final sigma.
const std::string upper_greek =
    "\xce\xa6\xce\xa9\xce\xa4\xce\x9f\xce\x93\xce\xa1\xce\x91\xce\xa6\xce\x99\xce\x95\xce\xa3";
const std::string lower_greek =
    "\xcf\x86\xcf\x89\xcf\x84\xce\xbf\xce\xb3\xcf\x81\xce\xb1\xcf\x86\xce\xb9\xce\xb5\xcf\x82";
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
    // Undoes what `arrange` mounted, after the run.
    std::function<void(const TempDir &)> tidy = nullptr;
};

// The command line of the row, as a test listing shows it.
void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << "dorvane";
    for (const std::string &arg : c.args)
        *os << ' ' << arg;
    *os << ", status " << c.status;
}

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

// Arranges parts 1 and 2 of the set of another file of `length` bytes and
// extension `extension` in 'j/'.
std::function<void(const TempDir &)> older_set_in_j(const std::string &extension,
                                                    std::size_t length) {
    return [extension, length](const TempDir &d) {
        const std::vector<std::string> set =
            expected_parts(random_bytes(length, 42), extension, 75 * KB);
        write_file(d / "j/toto.001", set[0]);
        write_file(d / "j/toto.002", set[1]);
    };
}

std::vector<LayoutCase> layout_cases() {
    const std::vector<std::string> p12 = {"p/toto.001", "p/toto.002"};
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
         {}},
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
         [] { return split_log({}, refused); },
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
        // A part 1 whose header names another extension is another file's
        // set ('film.mkv' and 'film.srt' both give 'film.001').
        {"PartOneOfAnotherFilesSet",
         older_set_in_j("mkv", 160000),
         {"d", "toto.zip", "75", "j"},
         [] { return split_log({"j/toto.001"}, refused); },
         2,
         {}},
        // A file that only stands at part 1's name is no part 1 of this
        // file's: text that starts with '/', or one whose first bytes read
        // as an empty extension but are not a zero-filled field.
        {"TextStartingWithASlashAtPartOnesName",
         [](const TempDir &d) {
             in(d, [] { write_file("j/toto.001", "/home/me/important\n/etc/fstab\nkeep me\n"); });
         },
         {"d", "toto.zip", "75", "j"},
         [] { return split_log({"j/toto.001"}, refused); },
         2,
         {}},
        {"AnotherFileAtPartOnesNameOfASourceWithoutExtension",
         [](const TempDir &d) {
             in(d, [] {
                 fs::rename("toto.zip", "toto");
                 write_file("j/toto.001", std::string("\0\0\0\x20"
                                                      "ftypisom",
                                                      12) +
                                              random_bytes(3000, 9));
             });
         },
         {"d", "toto", "75", "j"},
         [] { return disassembly_log("toto", "75", {"j/toto.001"}, refused); },
         2,
         {}},
        {"AnOldSetOfTheSameFileIsOverwritten",
         older_set_in_j("zip", 100000),
         {"d", "toto.zip", "75", "j"},
         [] { return split_log(part_names("j/toto", 3), success); },
         0,
         {{"j/toto.001", parts[0]}, {"j/toto.002", parts[1]}, {"j/toto.003", parts[2]}}},
        // A plain file at a later part's name is this set's only when this
        // run found an old part 1 of it in that folder: else it may be a part
        // of another file's set (a second disk, without its part 1), and the
        // disk is no place for this set.
        {"APlainFileAtALaterPartsNameWithoutPartOne",
         [](const TempDir &d) { in(d, [] { write_file("j/toto.002", "an older part"); }); },
         {"d", "toto.zip", "75", "j"},
         [] {
             return split_log({"j/toto.001", "j/toto.002"},
                              "Insert disk to save j/toto.002...Saving j/toto.002\n" + aborted);
         },
         8,
         {{"j/toto.001", parts[0]}}},
        {"LaterPartsOfAnotherFilesSetOnItsSecondDisk",
         [](const TempDir &d) {
             const std::vector<std::string> film =
                 expected_parts(random_bytes(300000, 43), "mkv", 75 * KB);
             write_file(d / "j/toto.003", film[2]);
             write_file(d / "j/toto.004", film[3]);
         },
         {"d", "toto.zip", "75", "j"},
         [] {
             return split_log(part_names("j/toto", 3),
                              "Insert disk to save j/toto.003...Saving j/toto.003\n" + aborted);
         },
         8,
         {{"j/toto.001", parts[0]}, {"j/toto.002", parts[1]}}},
    };
}

// Runs case `c` in a fresh folder and compares every file before and after;
// `twice` runs it again over what the first run left.
void check_layout(const LayoutCase &c, bool twice = false) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "toto.zip", data);
    for (const char *folder : {"p", "j", "aside"})
        mkdir((dir / folder).c_str(), 0755);
    for (std::size_t k = 0; k < parts.size(); ++k)
        write_file(dir / part_names("p/toto", 3)[k], parts[k]);
    c.arrange(dir);
    std::map<std::string, std::string> before = snapshot(dir.path());

    RunResult r = run_dorvane(c.args, "", dir.path());
    // A second run finds what the first left, caches warm.
    const int again = twice ? run_dorvane(c.args, "", dir.path()).status : c.status;

    std::map<std::string, std::string> after = snapshot(dir.path());
    if (c.tidy)
        c.tidy(dir);
    EXPECT_EQ(r.out, c.console());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
    EXPECT_EQ(again, c.status) << "the second run";
    for (const auto &[path, bytes] : c.written) {
        EXPECT_TRUE(after.count(path) && after[path] == bytes) << path << " is not as written";
        after.erase(path);
        before.erase(path);
    }
    EXPECT_TRUE(after == before) << "a file was changed, made or removed";
}

class GuardedLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GuardedLayouts, NoFileIsWrittenOverAndNoSuccessWithWrongBytes) {
    check_layout(GetParam());
}

TABLE_ROWS(GuardedLayouts, layout_cases());

// One file seen through two names that its inode number does not join: a
// bind mount over a part's name (the folder's listing shows the file beneath),
// the upper folder of an overlay and its merged view (two devices), an exFAT
// stick through FUSE with a name typed in another case (an inode number for
// each spelling).
std::vector<LayoutCase> view_cases(const std::shared_ptr<Stick> &stick) {
    auto bind = [](const std::string &file, const std::string &over) {
        ASSERT_EQ(mount(file.c_str(), over.c_str(), nullptr, MS_BIND, nullptr), 0) << over;
    };
    auto overlay = [](const TempDir &d) {
        for (const char *folder : {"l", "u", "w", "m"})
            mkdir((d / folder).c_str(), 0755);
        const std::string options =
            "lowerdir=" + d / "l" + ",upperdir=" + d / "u" + ",workdir=" + d / "w";
        ASSERT_EQ(mount("overlay", (d / "m").c_str(), "overlay", 0, options.c_str()), 0);
    };
    auto unmount = [](const std::string &path) {
        return [path](const TempDir &d) { EXPECT_EQ(umount2((d / path).c_str(), 0), 0) << path; };
    };
    // The sample as a whole file named 'toto.002', which is its own part 2.
    const std::vector<std::string> named_002 = expected_parts(data, "002", 75 * KB);
    auto plug = [stick](const TempDir &d) {
        ASSERT_TRUE(stick->plug(d / "ex"));
        fs::create_directory(d / "ex/Sub");
    };
    auto pull = [stick](const TempDir &) { EXPECT_TRUE(stick->pull()); };
    // The sample as 'ex/Sub/toto.002' on the stick, cut from `source` (a
    // spelling of it) into `dest` (a spelling of its own folder): part 2 is
    // the source.
    auto exfat_split = [plug, pull](const std::string &name, const std::string &source,
                                    const std::string &dest) {
        return LayoutCase{name,
                          [plug](const TempDir &d) {
                              plug(d);
                              write_file(d / "ex/Sub/toto.002", data);
                          },
                          {"d", source, "75", dest},
                          [source] { return disassembly_log(source, "75", {}, refused); },
                          2,
                          {},
                          pull};
    };
    return {
        {"APartBindMountedAsTheOutput",
         [bind](const TempDir &d) {
             in(d, [] { move("p/toto.002", "j/toto.zip"); });
             write_file(d / "p/toto.002", "");
             bind(d / "j/toto.zip", d / "p/toto.002");
         },
         {"a", "p/toto.001", "j"},
         [] { return join_log("j/toto", {"p/toto.001"}, refused); },
         2,
         {},
         unmount("p/toto.002")},
        {"TheSourceBindMountedAtAPartsName",
         [bind](const TempDir &d) {
             write_file(d / "j/toto.002", "");
             bind(d / "toto.zip", d / "j/toto.002");
         },
         {"d", "toto.zip", "75", "j"},
         [] { return split_log({}, refused); },
         2,
         {},
         unmount("j/toto.002")},
        {"TheSourceInTheUpperFolderSplitIntoTheMergedView",
         [overlay](const TempDir &d) {
             overlay(d);
             write_file(d / "u/toto.002", data);
         },
         {"d", "u/toto.002", "75", "m"},
         [] { return disassembly_log("u/toto.002", "75", {}, refused); },
         2,
         {},
         unmount("m")},
        {"TheOutputInTheMergedViewIsAPartInTheUpperFolder",
         [overlay, named_002](const TempDir &d) {
             overlay(d);
             write_set(d / "u", named_002);
         },
         {"a", "u/toto.001", "m"},
         [] { return assembly_log("u/toto", "m/toto", {"u/toto.001"}, refused); },
         2,
         {},
         unmount("m")},
        exfat_split("ExfatSourceSplitIntoItsFolderTypedInAnotherCase", "ex/Sub/toto.002", "ex/SUB"),
        exfat_split("ExfatSourceNamedInAnotherCaseThanItsPart", "ex/Sub/TOTO.002", "ex/Sub"),
        // Parts 1 and 2 in 'ex/é', part 3 still on another disk: the file
        // rebuilt into 'ex/É' would take part 3's name in the parts' folder
        // and be read back as part 3. Letters beyond ASCII fold too.
        {"ExfatOutputInAFolderTypedInAnotherCaseOfAnotherScriptTakesAPartsName",
         [plug](const TempDir &d) {
             plug(d);
             const std::vector<std::string> named_003 = expected_parts(data, "003", 75 * KB);
             fs::create_directory(d / "ex/\xc3\xa9");
             write_set(d / "ex/\xc3\xa9", {named_003[0], named_003[1]});
         },
         {"a", "ex/\xc3\xa9/toto.001", "ex/\xc3\x89"},
         [] {
             return assembly_log("ex/\xc3\xa9/toto", "ex/\xc3\x89/toto", {"ex/\xc3\xa9/toto.001"},
                                 refused);
         },
         2,
         {},
         pull},
        // Parts in 'ex/ΦΩΤΟΓΡΑΦΙΕΣ', part 2 on another disk, the output
        // folder typed 'ex/φωτογραφιες' (final sigma): exFAT folds both to
        // one folder, and the rebuilt 'toto.002' would be read back as part 2.
        {"ExfatOutputInAFolderTypedWithAFinalSigmaTakesAPartsName",
         [plug, named_002](const TempDir &d) {
             plug(d);
             fs::create_directory(d / "ex/" + upper_greek);
             write_file(d / "ex/" + upper_greek + "/toto.001", named_002[0]);
             write_file(d / "ex/" + upper_greek + "/toto.003", named_002[2]);
         },
         {"a", "ex/" + upper_greek + "/toto.001", "ex/" + lower_greek},
         [] {
             return assembly_log("ex/" + upper_greek + "/toto", "ex/" + lower_greek + "/toto",
                                 {"ex/" + upper_greek + "/toto.001"}, refused);
         },
         2,
         {},
         pull},
        {"ExfatOutputInAFolderTypedInAnotherCaseIsAPart",
         [plug, named_002](const TempDir &d) {
             plug(d);
             write_set(d / "ex/Sub", named_002);
         },
         {"a", "ex/Sub/toto.001", "ex/SUB/"},
         [] { return assembly_log("ex/Sub/toto", "ex/SUB/toto", {"ex/Sub/toto.001"}, refused); },
         2,
         {},
         pull},
    };
}

TEST(HostileLayouts, OneFileThroughTwoViewsIsOneFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount bind mounts, overlays and an exFAT stick";
    TempDir images;
    auto stick = std::make_shared<Stick>(images / "stick.img", 16 << 20);
    for (const LayoutCase &c : view_cases(stick)) {
        if (c.name.rfind("Exfat", 0) == 0 && !stick->ready()) {
            std::printf("%s skipped: %s\n", c.name.c_str(), stick->why_not().c_str());
            continue;
        }
        check_layout(c, true);
    }
}

// A FIFO at a part's name, at the rebuilt file's name or as the source, with
// a process waiting at its other end: it is refused without being opened, so
// that process keeps waiting (it is neither woken with nothing nor killed).
TEST(HostileLayouts, AFifoIsRefusedWithoutWakingTheProcessAtItsOtherEnd) {
    struct FifoCase {
        std::string name;
        std::string fifo;
        bool waiting_reader; // else a waiting writer
        std::vector<std::string> args;
        std::string console;
        int status;
    };
    const std::vector<FifoCase> cases = {
        {"TheOutput",
         "j/toto.zip",
         true,
         {"a", "p/toto.001", "j"},
         join_log("j/toto", {"p/toto.001"}, refused),
         2},
        {"APartToWrite",
         "j/toto.001",
         true,
         {"d", "toto.zip", "75", "j"},
         split_log({"j/toto.001"}, refused),
         2},
        {"APartToRead",
         "p/toto.002",
         false,
         {"a", "p/toto.001", "j"},
         join_log("j/toto", {"p/toto.001"}, "Insert disk to load p/toto.002..." + aborted),
         8},
        {"TheSource",
         "f.zip",
         false,
         {"d", "f.zip", "75", "j"},
         banner() + "Disassemble file f.zip\nin 75 Kb parts\n\nFile does not exist !\n" +
             closing_line(),
         4},
    };
    for (const FifoCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char *folder : {"p", "j"})
            mkdir((dir / folder).c_str(), 0755);
        write_file(dir / "toto.zip", data);
        for (std::size_t k = 0; k < parts.size(); ++k)
            write_file(dir / part_names("p/toto", 3)[k], parts[k]);
        const std::string path = dir / c.fifo;
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        std::atomic<bool> woken{false};
        std::thread other_end([&] {
            int fd = ::open(path.c_str(), c.waiting_reader ? O_RDONLY : O_WRONLY);
            woken = true;
            if (fd >= 0)
                ::close(fd);
        });
        usleep(200 * 1000); // the other end is waiting in its open

        RunResult r = run_dorvane(c.args, "", dir.path());

        usleep(100 * 1000);
        EXPECT_FALSE(woken) << "the process at the FIFO's other end was woken";
        // Lets it go: an open of the other end that does not wait.
        int fd = ::open(path.c_str(), (c.waiting_reader ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
        other_end.join();
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(r.out, c.console);
        EXPECT_EQ(r.status, c.status);
    }
}

// With its standard descriptors closed and no /dev/null to fill them, the
// program must not let a file it opens take descriptor 1: the console text,
// flushed at the prompt for the missing part 3, would land in the file being
// rebuilt.
TEST(HostileLayouts, ClosedStandardDescriptorsWithoutDevNullNeverReachAFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hide /dev in a mount namespace";
    for (const std::vector<int> &closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE(closed.size());
        TempDir dir;
        write_set(dir / "p", {parts[0], parts[1]});
        mkdir((dir / "j").c_str(), 0755);
        Child child({"a", "p/toto.001", "j"}, dir.path(), [closed] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0)
                _exit(125);
            for (int fd : closed)
                ::close(fd);
        });
        const std::string expected = data.substr(0, 2 * 75 * KB - 8);
        if (closed.size() == 1) {
            // Standard input still open: the prompt waits, and the file being
            // rebuilt holds the parts' data and nothing after it.
            const std::string unfinished = dir / "j/.toto.zip.dorvane~";
            for (int i = 0; i < 300 && read_file(unfinished).size() < expected.size(); ++i)
                usleep(10 * 1000);
            EXPECT_TRUE(child.still_running_after(200));
            EXPECT_TRUE(read_file(unfinished) == expected)
                << "the rebuilt file holds more than the parts' data";
        }
        RunResult r = child.finish();
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.out, "");
        expect_set_untouched(dir / "p", {parts[0], parts[1]});
        EXPECT_EQ(list_dir(dir / "j"), "") << "a failed join leaves nothing";
    }
}

// What the split accepts, the join rebuilds: a name made of dots only gives
// parts named '...001', ..., and comes back under its own name, never as '..'.
TEST(HostileLayouts, AFileNamedWithDotsOnlyComesBack) {
    TempDir dir;
    write_file(dir / "...", data);
    mkdir((dir / "j").c_str(), 0755);
    mkdir((dir / "back").c_str(), 0755);
    RunResult split = run_dorvane({"d", "...", "75", "j"}, "", dir.path());
    EXPECT_EQ(split.out, disassembly_log("...", "75", part_names("j/..", 3)));
    ASSERT_EQ(split.status, 0);
    RunResult join = run_dorvane({"a", "j/...001", "back"}, "", dir.path());
    EXPECT_EQ(join.out, assembly_log("j/..", "back/..", part_names("j/..", 3)));
    EXPECT_EQ(join.status, 0);
    EXPECT_EQ(list_dir(dir / "back"), "...");
    EXPECT_TRUE(read_file(dir / "back/...") == data);
}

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

// The parts' folder under two spellings that fold alike (a final sigma), one
// a link to the other as a case-folding file system would show it: the
// rebuilt 'toto.002' would be read back as the missing part 2.
TEST(HostileLayouts, AFolderSpelledWithAFinalSigmaIsThePartsFolder) {
    TempDir dir;
    const std::vector<std::string> set = expected_parts(data, "002", 75 * KB);
    fs::create_directory(dir / upper_greek);
    write_file(dir / upper_greek + "/toto.001", set[0]);
    write_file(dir / upper_greek + "/toto.003", set[2]);
    fs::create_directory_symlink(upper_greek, dir / lower_greek);
    const std::map<std::string, std::string> before = snapshot(dir.path());
    RunResult r = run_dorvane({"a", upper_greek + "/toto.001", lower_greek}, "", dir.path());
    EXPECT_EQ(r.out, assembly_log(upper_greek + "/toto", lower_greek + "/toto",
                                  {upper_greek + "/toto.001"}, refused));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(snapshot(dir.path()) == before) << "a file was changed, made or removed";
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
