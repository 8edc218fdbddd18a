/*
 * Checks the system host's file layer against a fresh temporary folder for each test: opening,
 * reading, writing, seeking, emptying and removing streams, listing and probing folders, and the
 * identity and facts that decide whether two names reach one file. SetUp makes the folder, file()
 * writes a named file into it, and TearDown deletes the whole tree, so no test sees another's
 * files. The host comes from system_host(), and Medium wraps it for the create_part calls. POSIX
 * calls such as link, symlink, mkfifo and utimensat build the cases that the host must refuse or
 * recognise.
 */
#include "files/host.h"
#include "parts/part_create.h"
#include "parts/same_place.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char name[] = "/tmp/dorvane-host-XXXXXX";
        // A null return means no folder was made; the assertion stops the test before an unset dir
        // is used.
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    // rm -rf takes away every file, link and FIFO a test left behind; a nonzero status fails the
    // test that has just run.
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
    std::string file(const std::string &name, const std::string &bytes) {
        std::string path = dir + "/" + name;
        // The temporary ofstream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned; empty bytes give an empty file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir;
    // host is declared before medium, so it is bound before medium's initialiser reads it.
    Host &host = system_host();
    Medium medium{host};
};

TEST_F(HostTest, AShortReadFails) {
    Stream s = open_file(host, file("nine", "123456789"), OpenMode::read);
    ASSERT_TRUE(s);
    unsigned char buf[16];
    // Ten bytes are asked of a nine-byte file: a short read is an error, not a partial count.
    EXPECT_NE(read_block(s, buf, 10), std::error_code());
}

TEST_F(HostTest, AWholeReadSucceedsAndAReadOfZeroFails) {
    Stream s = open_file(host, file("nine", "123456789"), OpenMode::read);
    ASSERT_TRUE(s);
    unsigned char buf[16];
    // The refused zero-length read moves nothing, because the nine-byte read that follows still
    // starts at the first byte.
    EXPECT_NE(read_block(s, buf, 0), std::error_code());
    EXPECT_EQ(read_block(s, buf, 9), std::error_code());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 9), "123456789");
}

TEST_F(HostTest, AWriteOfZeroSucceedsAndWritesNothing) {
    std::string path = dir + "/out";
    Stream s = open_file(host, path, OpenMode::create);
    ASSERT_TRUE(s);
    unsigned char buf[1] = {'x'};
    // A zero-length write, unlike a zero-length read, is no error; the stat below shows nothing
    // was written.
    EXPECT_EQ(write_block(s, buf, 0), std::error_code());
    EXPECT_EQ(close_file(s), std::error_code());
    // A closed stream tests false.
    EXPECT_FALSE(s);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(HostTest, CreateEmptiesAnExistingFile) {
    std::string path = file("old", "old contents");
    Stream s = open_file(host, path, OpenMode::create);
    ASSERT_TRUE(s);
    EXPECT_EQ(file_length(s), 0u); // emptied, as every host reports it
    unsigned char buf[3] = {'n', 'e', 'w'};
    EXPECT_EQ(write_block(s, buf, 3), std::error_code());
    EXPECT_EQ(close_file(s), std::error_code());
    Stream r = open_file(host, path, OpenMode::read);
    // The result is 3 bytes, not 15, so the new bytes replaced the old contents rather than
    // following them.
    EXPECT_EQ(file_length(r), 3u);
}

TEST_F(HostTest, LengthOfAnEmptyFileIsZeroAndReadingStartsAtTheFront) {
    Stream empty = open_file(host, file("empty", ""), OpenMode::read);
    ASSERT_TRUE(empty);
    EXPECT_EQ(file_length(empty), 0u);
    Stream s = open_file(host, file("abc", "abc"), OpenMode::read);
    EXPECT_EQ(file_length(s), 3u);
    unsigned char buf[1];
    ASSERT_EQ(read_block(s, buf, 1), std::error_code());
    // The first byte read is 'a', so a fresh read stream starts at offset 0.
    EXPECT_EQ(buf[0], 'a');
}

TEST_F(HostTest, OnlyRegularFilesOpenForReading) {
    // A folder and a missing name both give a false stream, as a FIFO does below; only the regular
    // file at the end opens.
    EXPECT_FALSE(open_file(host, dir, OpenMode::read));
    EXPECT_FALSE(open_file(host, dir + "/missing", OpenMode::read));
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(open_file(host, fifo, OpenMode::read)); // and does not hang waiting for a writer
    EXPECT_TRUE(open_file(host, file("here", "x"), OpenMode::read));
}

TEST_F(HostTest, CreateFailsInAMissingFolder) {
    // Create makes no missing parent folders.
    EXPECT_FALSE(open_file(host, dir + "/no/such/file", OpenMode::create));
}

TEST_F(HostTest, OnlyRegularFilesAreCreatedOver) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Plain create and create_part with default rules both refuse a FIFO, and plain create also
    // refuses a folder.
    EXPECT_FALSE(open_file(host, fifo, OpenMode::create)); // at once, with no reader
    EXPECT_FALSE(create_part(medium, fifo, PartRules{}));
    EXPECT_FALSE(open_file(host, dir, OpenMode::create));
    std::string old = file("old", "old data");
    Stream s = open_file(host, old, OpenMode::create);
    ASSERT_TRUE(s);
    EXPECT_EQ(close_file(s), std::error_code());
    // The regular file of 8 bytes is emptied by create alone, with nothing written.
    EXPECT_EQ(file_length(open_file(host, old, OpenMode::read)), 0u);
}

TEST_F(HostTest, PartsAreNeverWrittenThroughALinkOrIntoAFileWithTwoNames) {
    std::string target = file("target", "keep");
    std::string hard = dir + "/hard.001";
    ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink("target", (dir + "/soft.001").c_str()), 0);
    ASSERT_EQ(::symlink("nothing", (dir + "/dangling.001").c_str()), 0);
    for (const char *name : {"hard.001", "soft.001", "dangling.001"})
        EXPECT_FALSE(create_part(medium, dir + "/" + name, PartRules{})) << name;
    // The target still holds its 4 bytes, so the hard link was not opened for writing.
    EXPECT_EQ(file_length(open_file(host, target, OpenMode::read)), 4u);
    struct stat st;
    // The dangling link was not followed to make its target.
    EXPECT_NE(::stat((dir + "/nothing").c_str(), &st), 0);
    // A plain file is overwritten when it is shown to be this set's, unless
    // it is the source, or may be it seen through another view: as long,
    // last changed in the same second, when it is looked at.
    std::string plain = file("plain.002", "an older part");
    // These rules name the source as both a stream and a path, with set_found true, so an old
    // plain file of this set could be overwritten.
    const std::string source_path = file("source", "src");
    Stream source = open_file(host, source_path, OpenMode::read);
    PartRules ours;
    ours.source = &source;
    ours.source_path = source_path;
    ours.set_found = true;
    // Even so, the source's own path is refused.
    EXPECT_FALSE(create_part(medium, source_path, ours));
    const std::string view = file("view.001", "src");
    // The source and view.001 now have equal length (3 bytes) and equal times, so they may be one
    // file seen two ways, and the part is refused.
    const timespec when[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source_path.c_str(), when, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, view.c_str(), when, 0), 0);
    // Opened after the times were set, so this stream's facts carry the new time.
    Stream reopened = open_file(host, source_path, OpenMode::read);
    PartRules other = ours;
    other.source = &reopened;
    EXPECT_FALSE(create_part(medium, view, other));
    // view.001 keeps its 3 bytes: it was not emptied.
    EXPECT_EQ(file_length(open_file(host, view, OpenMode::read)), 3u);
    // The source touched since it was opened: its facts are taken again.
    const std::string touched = file("touched.002", "src and more");
    // early is opened while the source is still 3 bytes with the old time; the source is rewritten
    // and re-timed afterwards.
    Stream early = open_file(host, source_path, OpenMode::read);
    // The source now has the same 12 bytes and, below, the same time as touched.002, which matches
    // only if the source's facts are looked at again rather than taken from early.
    file("source", "src and more");
    const timespec later[2] = {{1000000100, 0}, {1000000100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source_path.c_str(), later, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, touched.c_str(), later, 0), 0);
    other.source = &early;
    EXPECT_FALSE(create_part(medium, touched, other));
    // touched.002 keeps its 12 bytes.
    EXPECT_EQ(file_length(open_file(host, touched, OpenMode::read)), 12u);
    // A later part over a plain file not shown to be this set's: the name is
    // taken, and nothing is written.
    PartRules not_found = ours;
    // With set_found false, no existing plain file may be taken as one of this set's.
    not_found.set_found = false;
    std::error_code why;
    bool replaced = false;
    EXPECT_FALSE(create_part(medium, plain, not_found, &why, &replaced));
    EXPECT_TRUE(is_name_taken(why)) << why.message();
    EXPECT_FALSE(replaced);
    // plain.002 keeps its 13 bytes.
    EXPECT_EQ(file_length(open_file(host, plain, OpenMode::read)), 13u);
    // With set_found true, plain.002 (13 bytes) matches neither the source's path nor its length,
    // so it is replaced, reported through replaced, and emptied.
    Stream part = create_part(medium, plain, ours, &why, &replaced);
    ASSERT_TRUE(part);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(close_file(part), std::error_code());
    EXPECT_EQ(file_length(open_file(host, plain, OpenMode::read)), 0u);
}

TEST_F(HostTest, FreeSpaceIsThatOfTheFolderHeld) {
    ErrorOr<std::unique_ptr<Folder>> here = host.open_folder(dir);
    ASSERT_TRUE(here);
    const ErrorOr<FreeSpace> free = (*here)->free_space();
    ASSERT_TRUE(free);
    EXPECT_GT(free->bytes, 0u);
    // UINT64_MAX is ruled out as an answer, so a real figure must come back.
    EXPECT_LT(free->bytes, UINT64_MAX);
    EXPECT_TRUE(free->new_file);
    // A folder that is not there gives no answer; the caller decides.
    const ErrorOr<std::unique_ptr<Folder>> missing = host.open_folder(dir + "/missing");
    EXPECT_FALSE(missing);
    // The failure carries the system's "no such file or directory" condition, and the caller
    // decides what to do.
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory) << missing.error().message();
}

TEST_F(HostTest, AFolderHeldAndRemovedIsAskedAgainByName) {
    // After a swap the folder is looked up by its name again: a medium taken
    // out, and its folder with it, gives no answer.
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ErrorOr<std::unique_ptr<Folder>> sub = host.open_folder(dir + "/sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE((*sub)->free_space());
    // Assigning an empty pointer releases the held Folder before the folder is removed; the later
    // open_folder by name then fails.
    sub = std::unique_ptr<Folder>();
    ASSERT_EQ(::rmdir((dir + "/sub").c_str()), 0);
    EXPECT_FALSE(host.open_folder(dir + "/sub"));
}

TEST_F(HostTest, FlushVolumeFlushesOnlyAFolderThatIsThere) {
    file("part.001", "x");
    // Flushing the existing folder that holds a part returns no error, while a missing folder
    // returns "no such file or directory".
    EXPECT_EQ(host.flush_volume(dir, ""), std::error_code());
    EXPECT_EQ(host.flush_volume(dir + "/missing", ""), std::errc::no_such_file_or_directory);
}

TEST_F(HostTest, TheRoomOfAFileIsWhatItTakesOnItsVolume) {
    file("part.001", std::string(10000, 'x'));
    const ErrorOr<FileFacts> room = host.look(dir + "/part.001", Follow::no_link);
    ASSERT_TRUE(room);
    // The file was written out in full, not sparse, so its room on the volume is at least its
    // 10000 bytes.
    EXPECT_GE(room->allocated, 10000u);
    EXPECT_EQ(room->links, 1u);
    EXPECT_TRUE(room->regular);
    EXPECT_TRUE(same_file(room->id, file_id(host, dir + "/part.001")));
    ASSERT_EQ(::link((dir + "/part.001").c_str(), (dir + "/other").c_str()), 0);
    // The hard link just made raises the link count from 1 to 2.
    EXPECT_EQ(host.look(dir + "/part.001", Follow::no_link)->links, 2u);
    // A link is looked at as itself, a folder is no regular file, and
    // nothing there says why.
    ASSERT_EQ(::symlink("part.001", (dir + "/link.002").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    const ErrorOr<FileFacts> link = host.look(dir + "/link.002", Follow::no_link);
    ASSERT_TRUE(link);
    // With no_link, the link's own facts come back: it is a link and not a regular file, while
    // Follow::links reports the regular file it points to.
    EXPECT_TRUE(link->link);
    EXPECT_FALSE(link->regular);
    EXPECT_TRUE(host.look(dir + "/link.002", Follow::links)->regular);
    EXPECT_FALSE(host.look(dir + "/sub", Follow::no_link)->regular);
    EXPECT_EQ(host.look(dir + "/missing", Follow::no_link).error(),
              std::errc::no_such_file_or_directory);
}

TEST_F(HostTest, AFolderIsTheRootOfAVolumeOrWithinOne) {
    EXPECT_EQ(host.folder_kind("/"), FolderKind::volume_root);
    // /proc counts as a volume root because the code expects it to be one in its own right.
    EXPECT_EQ(host.folder_kind("/proc"), FolderKind::volume_root);
    EXPECT_EQ(host.folder_kind(dir + "/missing"), FolderKind::missing);
    file("part.001", "x");
    // A regular file is no folder, so its kind is missing, the same as a name that is not there.
    EXPECT_EQ(host.folder_kind(dir + "/part.001"), FolderKind::missing);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    EXPECT_EQ(host.folder_kind(dir + "/sub"), FolderKind::within_volume);
}

// The root of a folder's volume is found up its full path: '/' is the root
// of the whole tree, and a folder within a volume has a root above it that
// folder_kind calls one.
TEST_F(HostTest, TheRootOfAFoldersVolumeIsAtOrAboveIt) {
    const ErrorOr<VolumeRoot> top = host.volume_root("/");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->path, "/");
    EXPECT_TRUE(top->whole_tree);
    // The trailing slash and the path down /proc/self/fd still lead to /proc as the root, and only
    // '/' is marked whole_tree.
    const ErrorOr<VolumeRoot> proc = host.volume_root("/proc/self/fd/");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->path, "/proc");
    EXPECT_FALSE(proc->whole_tree);
    EXPECT_FALSE(host.volume_root(dir + "/missing"));
    file("part.001", "x");
    EXPECT_FALSE(host.volume_root(dir + "/part.001"));
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    const ErrorOr<VolumeRoot> sub = host.volume_root(dir + "/sub");
    ASSERT_TRUE(sub);
    const std::string full = host.resolve(dir + "/sub", PathForm::full);
    EXPECT_NE(sub->path, full);
    // rfind with position 0 is a starts-with check. If the temporary folder sits on a volume
    // mounted at /tmp, the full path /tmp/dorvane-host-XXXXXX/sub must start with "/tmp/"; a root
    // of "/" is checked as "/".
    EXPECT_EQ(full.rfind(sub->path == "/" ? "/" : sub->path + "/", 0), 0u) << full;
    EXPECT_EQ(host.folder_kind(sub->path), FolderKind::volume_root);
}

TEST_F(HostTest, SeekEmptyAndRemove) {
    const std::string path = file("abc", "abcdef");
    Stream r = open_file(host, path, OpenMode::read);
    ASSERT_EQ(seek_to(r, 4), std::error_code());
    unsigned char buf[2];
    ASSERT_EQ(read_block(r, buf, 2), std::error_code());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 2), "ef");
    // write_existing does not truncate: the length is still 6 until empty() is called.
    Stream w = open_file(host, path, OpenMode::write_existing);
    ASSERT_TRUE(w);
    EXPECT_EQ(file_length(w), 6u);
    EXPECT_EQ(w->empty(), std::error_code());
    EXPECT_EQ(file_length(w), 0u);
    EXPECT_EQ(close_file(w), std::error_code());
    EXPECT_EQ(host.remove(path), std::error_code());
    // A second remove of the same name reports it missing, and file_id then gives nothing.
    EXPECT_EQ(host.remove(path), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(file_id(host, path));
}

TEST_F(HostTest, AnExclusiveCreateSaysTheNameIsTaken) {
    const std::string path = file("taken", "x");
    std::error_code why;
    // create_new never opens an existing name; the error it leaves in why is recognised by
    // is_name_taken.
    EXPECT_FALSE(open_file(host, path, OpenMode::create_new, &why));
    EXPECT_TRUE(is_name_taken(why)) << why.message();
    Stream fresh = open_file(host, dir + "/fresh", OpenMode::create_new, &why);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(file_length(fresh), 0u);
    EXPECT_EQ(file_facts(fresh).links, 1u);
}

TEST_F(HostTest, FileIdFollowsIdentityNotNames) {
    std::string a = file("a", "x");
    std::string link = dir + "/link";
    ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink("a", (dir + "/soft").c_str()), 0);
    ASSERT_TRUE(file_id(host, a));
    // One identity is shared by a hard link, a symlink followed to its target, and a path with
    // "./", while a different file with the same contents has its own identity.
    EXPECT_EQ(file_id(host, a), file_id(host, link));
    EXPECT_EQ(file_id(host, a), file_id(host, dir + "/soft"));
    EXPECT_EQ(file_id(host, a), file_id(host, dir + "/./a"));
    EXPECT_NE(file_id(host, a), file_id(host, file("b", "x")));
    EXPECT_FALSE(file_id(host, dir + "/missing"));
    // A stream carries the identity of the file it was opened on.
    EXPECT_EQ(file_facts(open_file(host, link, OpenMode::read)).id, file_id(host, a));
    // Unlike create_part, plain create follows a symlink and opens, and empties, the file it
    // points to.
    EXPECT_EQ(file_facts(open_file(host, dir + "/soft", OpenMode::create)).id, file_id(host, a));
}

TEST_F(HostTest, ResolvedPathFollowsLinksEvenDanglingOnes) {
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub/next", (dir + "/first").c_str()), 0);
    ASSERT_EQ(::symlink("../end.003", (dir + "/sub/next").c_str()), 0);
    // Each link target is read in turn: "first" gives sub/next, whose relative target is joined to
    // its own folder without collapsing "..". The dangling end is returned, because creating it is
    // what comes next.
    EXPECT_EQ(host.resolve(dir + "/first", PathForm::created), dir + "/sub/../end.003");
    ASSERT_EQ(::symlink((dir + "/abs").c_str(), (dir + "/to_abs").c_str()), 0);
    // An absolute target replaces the whole path.
    EXPECT_EQ(host.resolve(dir + "/to_abs", PathForm::created), dir + "/abs");
    EXPECT_EQ(host.resolve(dir + "/plain", PathForm::created), dir + "/plain");
    ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
    // A link to itself is given back unchanged rather than followed forever.
    EXPECT_EQ(host.resolve(dir + "/loop", PathForm::created),
              dir + "/loop"); // creating it fails later
}

TEST_F(HostTest, AListingGivesEveryNameButDotsOneAtATime) {
    file("x.001", "1");
    ASSERT_EQ(::symlink("elsewhere", (dir + "/x.004").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    // When the listing fails, the loop never runs and the result is empty; the names are sorted
    // because the order of the listing is not fixed.
    const auto all = [this](const std::string &folder) {
        std::vector<std::string> names;
        ErrorOr<std::unique_ptr<Listing>> listing = host.list(folder);
        while (std::optional<std::string> name = listing ? (*listing)->next() : std::nullopt)
            names.push_back(*name);
        std::sort(names.begin(), names.end());
        return names;
    };
    // The dangling link and the subfolder are listed too, while "." and ".." are not.
    EXPECT_EQ(all(dir), (std::vector<std::string>{"sub", "x.001", "x.004"}));
    EXPECT_EQ(host.list(dir + "/missing").error(), std::errc::no_such_file_or_directory);
    ASSERT_TRUE(host.list(dir + "/sub"));
    EXPECT_TRUE(all(dir + "/sub").empty());
}

// Two names may reach one file: its identity, or where identities do not tell
// (views of one file), its length and its last change.
TEST_F(HostTest, FilesMayBeOneByIdentityOrByLengthAndLastChange) {
    // a and b are both 10 bytes long, while c is 12.
    const std::string a = file("a", "same bytes");
    const std::string b = file("b", "same bytes");
    const std::string c = file("c", "other length");
    ASSERT_EQ(::link(a.c_str(), (dir + "/a2").c_str()), 0);
    const timespec when[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), when, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), when, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, c.c_str(), when, 0), 0);
    const FileFacts fa = file_facts(host, a).value_or(FileFacts{});
    EXPECT_TRUE(fa.regular);
    // The link count is 2 because of the hard link a2.
    EXPECT_EQ(fa.links, 2u);
    EXPECT_TRUE(may_be_one_file(fa, file_facts(host, dir + "/a2").value_or(FileFacts{})));
    // b is another file, but it has the same length and the same time of change, so it may be one
    // with a.
    EXPECT_TRUE(may_be_one_file(fa, file_facts(host, b).value_or(FileFacts{})));
    EXPECT_FALSE(may_be_one_file(fa, file_facts(host, c).value_or(FileFacts{})));
    const timespec later[2] = {{1000000001, 0}, {1000000001, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), later, 0), 0);
    // A time of change one second later rules b out.
    EXPECT_FALSE(may_be_one_file(fa, file_facts(host, b).value_or(FileFacts{})));
    // An overlay shows one file on two devices with one inode number, and a
    // copy of its metadata alone may give it another time of change.
    FileFacts upper = fa;
    upper.id = FileId{fa.id->volume + 1, fa.id->index};
    upper.changed = fa.changed + 5;
    // With the same index on another volume and a time of change 5 seconds later, the two may
    // still be one file; a length one byte longer rules that out.
    EXPECT_TRUE(may_be_one_file(fa, upper));
    upper.length = fa.length + 1;
    EXPECT_FALSE(may_be_one_file(fa, upper));
    // A stream's facts are those of its file when it was opened.
    EXPECT_TRUE(may_be_one_file(file_facts(open_file(host, a, OpenMode::read)), fa));
    EXPECT_FALSE(file_facts(host, dir + "/missing"));
    // A missing name gives no facts, and a folder's facts are not regular.
    EXPECT_FALSE(file_facts(host, dir).value_or(FileFacts{}).regular);
}

} // namespace
