/*
 * An in-memory host: each mounted volume keeps a flat map from inner path to Node, with the root
 * under "" and files' bytes in shared Data. Every path operation goes through follow, which cleans
 * the path and rewrites symbolic links, then place_of, which picks the volume by the longest mount
 * folder. open hands out MemoryFile objects that hold their volume and Data directly, so they keep
 * working after the name is removed, but report EIO once the volume leaves its drive. Calls named
 * in fault rules can be made to fail, and note records the calls a test watches in order.
 */
#include "support/memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace {

// Cap on link rewrites in follow: it stops after MAX_LINKS + 1 of them and returns the path as far
// as it got.
constexpr int MAX_LINKS = 40;

std::error_code posix_error(int error) {
    return {error, std::generic_category()};
}

// Splits on '/', drops empty and "." parts, and lets ".." pop the last part (never above the
// root), so "a/./b/../c" gives [a, c] and "/../x" gives [x].
std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path + "/") {
        if (c != '/') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    return parts;
}

// Rebuilds an absolute path from the first `count` parts; zero parts gives "/", so joined(parts,
// 0) is the root.
std::string joined(const std::vector<std::string> &parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i)
        path += "/" + parts[i];
    return path.empty() ? "/" : path;
}

// `path` made absolute (from '/') and clean: no '.', '..' or empty component.
std::string clean(const std::string &path) {
    const std::vector<std::string> parts = components(path);
    return joined(parts, parts.size());
}

// Expects an absolute, clean path: "/a/b" gives "/a" and "/a" gives "/" (the slash sits at 0), and
// "/" gives itself.
std::string parent_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Parent within a volume, where the root is "": "a/b" gives "a", "a" gives "".
std::string inner_parent(const std::string &inner) {
    const std::size_t slash = inner.rfind('/');
    return slash == std::string::npos ? "" : inner.substr(0, slash);
}

} // namespace

std::uint64_t MemoryDisk::Volume::used() const {
    // Hard links share one Data, so each Data is counted once by its address; folders and links
    // take no room.
    std::set<const Data *> counted;
    std::uint64_t bytes = 0;
    for (const auto &entry : entries)
        if (entry.second.kind == Node::Kind::file && counted.insert(entry.second.data.get()).second)
            bytes += entry.second.data->bytes.size();
    return bytes;
}

// ---------------------------------------------------------------------------
// Open files, folders and listings.

namespace {

class MemoryFile : public File {
  public:
    // The volume and Data are held by shared_ptr, so the bytes outlive a remove or replace of the
    // name while the file stays open.
    MemoryFile(MemoryDisk &disk, MemoryDisk::Disk volume, std::shared_ptr<MemoryDisk::Data> data,
               std::string path, const FileFacts &facts)
        : disk_(disk), volume_(std::move(volume)), data_(std::move(data)), path_(std::move(path)) {
        facts_ = facts;
    }

    ErrorOr<std::size_t> read_some(unsigned char *buffer, std::size_t length) override {
        if (!in_drive())
            return posix_error(EIO);
        // A fault rule with an offset fires when the requested range reaches it, even if fewer
        // bytes are there to read.
        if (const auto error = disk_.fault(MemoryDisk::Op::read, path_, position_, length))
            return *error;
        const std::uint64_t size = data_->bytes.size();
        // At or past the end nothing moves and 0 is returned, which callers read as end of file.
        const std::size_t moved =
            position_ >= size
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(length, size - position_));
        std::copy_n(data_->bytes.data() + position_, moved, buffer);
        position_ += moved;
        return moved;
    }

    ErrorOr<std::size_t> write_some(const unsigned char *buffer, std::size_t length) override {
        if (!in_drive())
            return posix_error(EIO);
        if (const auto error = disk_.fault(MemoryDisk::Op::write, path_, position_, length))
            return *error;
        // What does not fit on the volume is not written: the kernel writes
        // what fits, and the next write finds no room.
        const std::uint64_t size = data_->bytes.size();
        // Growth is only the part past the current end; overwriting existing bytes needs no room.
        // used() counts this file's present size too.
        const std::uint64_t end = position_ + length;
        const std::uint64_t growth = end > size ? end - size : 0;
        const std::uint64_t used = volume_->used();
        const std::uint64_t free = volume_->capacity > used ? volume_->capacity - used : 0;
        std::size_t moved = length;
        if (growth > free)
            moved = static_cast<std::size_t>(size + free > position_ ? size + free - position_ : 0);
        if (moved == 0 && length > 0)
            return posix_error(ENOSPC);
        // A write after a seek past the end fills the gap with zero bytes through resize.
        if (data_->bytes.size() < position_ + moved)
            data_->bytes.resize(static_cast<std::size_t>(position_ + moved));
        std::copy_n(buffer, moved, &data_->bytes[static_cast<std::size_t>(position_)]);
        position_ += moved;
        // Each successful write takes a new stamp from the disk's clock, so changes compare by
        // order.
        data_->changed = disk_.tick();
        return moved;
    }

    std::error_code seek(std::uint64_t offset) override {
        // Any offset is taken; a later read past the end returns 0 and a later write extends the
        // file.
        position_ = offset;
        return {};
    }

    // Clears the shared bytes, so other open streams and hard links of the same Data see the file
    // empty too.
    std::error_code empty() override {
        data_->bytes.clear();
        facts_.length = 0;
        return {};
    }

    std::error_code put_on_medium() override {
        // Logged before the fault check, so the log shows the attempt even when the rule makes it
        // fail.
        disk_.note("put_on_medium " + path_);
        if (const auto error = disk_.fault(MemoryDisk::Op::flush, path_, 0, 0))
            return *error;
        return in_drive() ? std::error_code() : posix_error(EIO);
    }

    void start_writeback(std::uint64_t, std::uint64_t) override {
        disk_.note("writeback " + path_);
    }

    // Only a fault hook: nothing is released, and the stream stays usable.
    std::error_code close() override {
        if (const auto error = disk_.fault(MemoryDisk::Op::close, path_, 0, 0))
            return *error;
        return {};
    }

    ErrorOr<FileFacts> current_facts() const override {
        // Length, change stamp and link count are read live from the shared Data; the rest is what
        // facts_of gave at open.
        FileFacts facts = facts_;
        facts.length = data_->bytes.size();
        facts.allocated = facts.length;
        facts.changed = data_->changed;
        facts.links = data_->names;
        return facts;
    }

  private:
    // True only while the volume is mounted somewhere; after take_out every read, write and
    // put_on_medium fails with EIO.
    bool in_drive() const { return disk_.in_drive(volume_); }

    MemoryDisk &disk_;
    MemoryDisk::Disk volume_;
    std::shared_ptr<MemoryDisk::Data> data_;
    std::string path_;
    std::uint64_t position_ = 0;
};

} // namespace

namespace {

class MemoryFolder : public Folder {
  public:
    MemoryFolder(MemoryDisk &disk, std::string path) : disk_(disk), path_(std::move(path)) {}

    // Asked by its path each time, as a folder held by name is.
    ErrorOr<FreeSpace> free_space() const override {
        // The path is resolved again on each call, so a disk put in or taken out since the folder
        // was opened changes the answer.
        const MemoryDisk::Node *node = disk_.node_at(path_, true);
        if (!node || node->kind != MemoryDisk::Node::Kind::folder)
            return posix_error(ENOENT);
        const MemoryDisk::Disk volume = disk_.place_of(disk_.follow(path_, true)).disk;
        const std::uint64_t used = volume->used();
        FreeSpace free;
        // claimed_free, when set, is reported as is, even beyond the real room; otherwise the
        // answer is capacity minus used, floored at 0.
        free.bytes = volume->claimed_free ? *volume->claimed_free
                                          : (volume->capacity > used ? volume->capacity - used : 0);
        free.new_file = volume->files_left > 0;
        return free;
    }

  private:
    MemoryDisk &disk_;
    std::string path_;
};

class MemoryListing : public Listing {
  public:
    explicit MemoryListing(std::vector<std::string> names) : names_(std::move(names)) {}
    // Gives the names in the order they were handed in, then nullopt on this and every later call.
    std::optional<std::string> next() override {
        if (next_ == names_.size())
            return std::nullopt;
        return names_[next_++];
    }

  private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// The disk.

MemoryDisk::MemoryDisk() {
    // "/" is mounted from the start with no size limit; place_of and volume_root rely on that
    // entry.
    mounts_["/"] = new_disk(UINT64_MAX);
}

MemoryDisk::Disk MemoryDisk::new_disk(std::uint64_t capacity, DriveKind kind) {
    Disk disk = std::make_shared<Volume>();
    disk->capacity = capacity;
    disk->kind = kind;
    // Serials start at 1 and, with the Data index, form the FileId that facts_of reports.
    disk->serial = ++serials_;
    Node root;
    // The root entry "" is a folder (Node's default kind) with its own index.
    root.data = std::make_shared<Data>();
    root.data->index = next_index();
    root.data->names = 1;
    disk->entries[""] = root;
    return disk;
}

void MemoryDisk::put_in(const std::string &folder, const Disk &disk) {
    // The mount folder is made first on the volume that holds it now, so after take_out the bare
    // folder stays there.
    make_folder(folder);
    mounts_[clean(folder)] = disk;
}

void MemoryDisk::take_out(const std::string &folder) {
    mounts_.erase(clean(folder));
}

// Compares the shared pointers with every mount, so a volume counts as in a drive at any mount
// folder.
bool MemoryDisk::in_drive(const Disk &disk) const {
    for (const auto &mount : mounts_)
        if (mount.second == disk)
            return true;
    return false;
}

// Takes the longest mount folder equal to `path` or followed in it by '/', so "/mnt/usb/x" with
// "/mnt/usb" mounted gives inner "x", while "/mnt/usbx" stays on "/".
MemoryDisk::Place MemoryDisk::place_of(const std::string &path) const {
    std::string best = "/";
    for (const auto &mount : mounts_) {
        const std::string &folder = mount.first;
        if (folder.size() > best.size() &&
            (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0))
            best = folder;
    }
    const std::string inner =
        path.size() <= best.size() ? "" : path.substr(best == "/" ? 1 : best.size() + 1);
    return Place{mounts_.at(best), inner};
}

std::string MemoryDisk::follow(const std::string &path, bool follow_last) const {
    std::vector<std::string> parts = components(path);
    // Walks the prefixes from the left; the first link found is spliced in and the walk starts
    // over, since the new path may cross other links or mounts.
    for (int hops = 0; hops <= MAX_LINKS;) {
        bool restarted = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string at = joined(parts, i + 1);
            const Place place = place_of(at);
            const auto found = place.disk->entries.find(place.inner);
            // Missing prefixes are passed over, so a dangling link resolves as far as its target
            // goes and the rest is kept as written.
            if (found == place.disk->entries.end() || found->second.kind != Node::Kind::link ||
                (i + 1 == parts.size() && !follow_last))
                continue;
            const std::string &target = found->second.target;
            std::string rest;
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                rest += "/" + parts[j];
            // An absolute target replaces the prefix; a relative one hangs off the link's parent.
            // With "/a" a link to "b", "/a/c" becomes "//b/c", cleaned to "/b/c".
            const std::string next =
                (target[0] == '/' ? target : joined(parts, i) + "/" + target) + rest;
            parts = components(next);
            ++hops;
            restarted = true;
            break;
        }
        if (!restarted)
            break;
    }
    return joined(parts, parts.size());
}

MemoryDisk::Node *MemoryDisk::node_at(const std::string &path, bool follow_last) {
    const Place place = place_of(follow(path, follow_last));
    const auto found = place.disk->entries.find(place.inner);
    // The pointer is into the volume's std::map and stays valid until that entry is erased.
    return found == place.disk->entries.end() ? nullptr : &found->second;
}

std::optional<std::error_code> MemoryDisk::fault(Op op, const std::string &path, std::uint64_t from,
                                                 std::uint64_t length) {
    const std::string name = clean(path);
    for (Fault &rule : faults_) {
        // Spent rules carry times -1 and are passed over; paths on both sides are compared after
        // cleaning.
        if (rule.op != op || clean(rule.path) != name || rule.times < 0)
            continue;
        bool fires = false;
        if (rule.offset)
            fires =
                *rule.offset >= from && *rule.offset < from + std::max<std::uint64_t>(length, 1);
        else
            fires = ++rule.seen == rule.nth || rule.nth == 0;
        if (!fires)
            continue;
        // times 0 never runs out; a positive count goes to -1 when used up, so it no longer
        // matches.
        if (rule.times > 0 && --rule.times == 0)
            rule.times = -1;
        // The first rule that fires wins; rules after it are not reached, so their `seen` does not
        // advance for this call.
        return rule.error;
    }
    return std::nullopt;
}

FileFacts MemoryDisk::facts_of(const Disk &disk, const Node &node) const {
    FileFacts facts;
    facts.id = FileId{disk->serial, node.data->index};
    facts.regular = node.kind == Node::Kind::file;
    facts.link = node.kind == Node::Kind::link;
    facts.length = facts.regular ? node.data->bytes.size() : 0;
    facts.allocated = facts.length;
    facts.changed = node.data->changed;
    facts.stamped = true;
    facts.links = node.data->names;
    return facts;
}

ErrorOr<MemoryDisk::Node *> MemoryDisk::create_file(const std::string &path) {
    // The parent is followed through links and must be a folder; `path` itself is used as given.
    const Node *parent = node_at(parent_of(path), true);
    if (!parent || parent->kind != Node::Kind::folder)
        return posix_error(ENOENT);
    const Place place = place_of(path);
    if (place.disk->files_left == 0)
        return posix_error(ENOSPC);
    // UINT64_MAX means no limit and is never decremented; 0 refuses with ENOSPC.
    if (place.disk->files_left != UINT64_MAX)
        --place.disk->files_left;
    Node node;
    node.kind = Node::Kind::file;
    node.data = std::make_shared<Data>();
    node.data->index = next_index();
    node.data->changed = tick();
    node.data->names = 1;
    // Assigns over any entry already at that inner path.
    return &(place.disk->entries[place.inner] = node);
}

void MemoryDisk::make_folder(const std::string &path) {
    const std::vector<std::string> parts = components(path);
    // Starts at 1 so the root is skipped; each prefix is placed on its own volume, and an entry
    // already there of any kind is left alone.
    for (std::size_t i = 1; i <= parts.size(); ++i) {
        const Place place = place_of(joined(parts, i));
        if (place.disk->entries.count(place.inner))
            continue;
        Node node;
        node.data = std::make_shared<Data>();
        node.data->index = next_index();
        node.data->names = 1;
        place.disk->entries[place.inner] = node;
    }
}

void MemoryDisk::write(const std::string &path, const std::string &bytes) {
    const std::string at = follow(path, true);
    // Missing parent folders are made first; if the file cannot be made (no folder parent or no
    // files left) nothing is written and nothing is reported.
    make_folder(parent_of(at));
    Node *node = node_at(at, true);
    if (!node) {
        ErrorOr<Node *> created = create_file(at);
        node = created ? *created : nullptr;
    }
    if (node) {
        node->data->bytes = bytes;
        node->data->changed = tick();
    }
}

std::optional<std::string> MemoryDisk::read(const std::string &path) {
    const Node *node = node_at(path, true);
    if (!node || node->kind != Node::Kind::file)
        return std::nullopt;
    return node->data->bytes;
}

void MemoryDisk::symlink(const std::string &target, const std::string &path) {
    // Stored without checking its parent or target; the target text stays unresolved until follow
    // reads it.
    const Place place = place_of(clean(path));
    Node node;
    node.kind = Node::Kind::link;
    node.target = target;
    node.data = std::make_shared<Data>();
    node.data->index = next_index();
    node.data->names = 1;
    place.disk->entries[place.inner] = node;
}

void MemoryDisk::hard_link(const std::string &existing, const std::string &path) {
    Node *node = node_at(existing, true);
    if (!node)
        return;
    ++node->data->names;
    const Place place = place_of(clean(path));
    // Copying the Node makes both names share one Data, whose names counts the entries that point
    // to it.
    place.disk->entries[place.inner] = *node;
}

std::string MemoryDisk::names_in(const std::string &path) {
    ErrorOr<std::unique_ptr<Listing>> listing = list(path);
    std::string names;
    // A failed listing yields no names, so a missing folder gives "".
    while (const std::optional<std::string> name = listing ? (*listing)->next() : std::nullopt)
        names += (names.empty() ? "" : " ") + *name;
    return names;
}

ErrorOr<Stream> MemoryDisk::open(const std::string &path, OpenMode mode) {
    // read and create follow a link in the last part; write_existing and create_new do not, so a
    // link there gives ELOOP or EEXIST.
    const bool follow_last = mode == OpenMode::read || mode == OpenMode::create;
    const std::string at = follow(path, follow_last);
    Node *node = node_at(at, false);
    if (mode == OpenMode::read || mode == OpenMode::write_existing) {
        if (!node)
            return posix_error(ENOENT);
        if (node->kind == Node::Kind::link)
            return posix_error(ELOOP);
        // Fault rules are matched on the resolved path, not the name passed in.
        if (const auto error = fault(Op::open, at, 0, 0))
            return *error;
    } else {
        if (node && mode == OpenMode::create_new)
            return posix_error(EEXIST);
        if (const auto error = fault(Op::create, at, 0, 0))
            return *error;
        if (!node) {
            ErrorOr<Node *> created = create_file(at);
            if (!created)
                return created.error();
            node = *created;
        }
    }
    // Reached by folders opened for reading or writing; a freshly created node is always a file.
    if (node->kind != Node::Kind::file)
        return make_error_code(FileError::not_regular);
    const Disk disk = place_of(at).disk;
    FileFacts facts = facts_of(disk, *node);
    // create truncates the existing bytes, and the facts snapshot is corrected to length 0.
    if (mode == OpenMode::create) {
        node->data->bytes.clear();
        facts.length = 0;
    }
    return Stream(new MemoryFile(*this, disk, node->data, at, facts));
}

std::error_code MemoryDisk::remove(const std::string &path) {
    // The last part is not followed, so removing a link removes the link, not its target.
    const std::string at = follow(path, false);
    const Place place = place_of(at);
    const auto found = place.disk->entries.find(place.inner);
    if (found == place.disk->entries.end())
        return posix_error(ENOENT);
    if (found->second.kind == Node::Kind::folder)
        return posix_error(EISDIR);
    note("remove " + at);
    // Open streams keep the Data alive; names drops so their facts show the lost link.
    --found->second.data->names;
    place.disk->entries.erase(found);
    return {};
}

std::error_code MemoryDisk::replace(const std::string &from, const std::string &to) {
    const Place source = place_of(follow(from, false));
    const Place target = place_of(follow(to, false));
    const auto found = source.disk->entries.find(source.inner);
    if (found == source.disk->entries.end())
        return posix_error(ENOENT);
    if (source.disk != target.disk)
        return posix_error(EXDEV);
    // The node is copied before its entry is erased; if both paths name the same entry, it is put
    // back unchanged.
    const Node moved = found->second;
    source.disk->entries.erase(found);
    const auto old = target.disk->entries.find(target.inner);
    // The overwritten entry's Data loses a name, which open streams on it then report.
    if (old != target.disk->entries.end())
        --old->second.data->names;
    target.disk->entries[target.inner] = moved;
    return {};
}

ErrorOr<FileFacts> MemoryDisk::look(const std::string &path, Follow follow_link) {
    const std::string at = follow(path, follow_link == Follow::links);
    const Node *node = node_at(at, false);
    if (!node)
        return posix_error(ENOENT);
    return facts_of(place_of(at).disk, *node);
}

ErrorOr<std::unique_ptr<Folder>> MemoryDisk::open_folder(const std::string &path) {
    const Node *node = node_at(path, true);
    if (!node)
        return posix_error(ENOENT);
    if (node->kind != Node::Kind::folder)
        return posix_error(ENOTDIR);
    // Keeps the resolved path; the folder is looked up again on each question.
    return std::unique_ptr<Folder>(new MemoryFolder(*this, follow(path, true)));
}

FolderKind MemoryDisk::folder_kind(const std::string &path) {
    const std::string at = follow(path, true);
    const Node *node = node_at(at, false);
    if (!node || node->kind != Node::Kind::folder)
        return FolderKind::missing;
    // Only a mount folder counts as a root, "/" included.
    return mounts_.count(at) ? FolderKind::volume_root : FolderKind::within_volume;
}

ErrorOr<VolumeRoot> MemoryDisk::volume_root(const std::string &path) {
    const std::string at = follow(path, true);
    const Node *node = node_at(at, false);
    if (!node)
        return posix_error(ENOENT);
    if (node->kind != Node::Kind::folder)
        return posix_error(ENOTDIR);
    std::string root = at;
    // Climbs by parent_of until a mount folder; this ends because "/" is always mounted and is its
    // own parent.
    while (!mounts_.count(root))
        root = parent_of(root);
    return VolumeRoot{root, root == "/"};
}

DriveKind MemoryDisk::drive_kind(const std::string &path) {
    return place_of(follow(path, true)).disk->kind;
}

std::error_code MemoryDisk::flush_volume(const std::string &path, const std::string &file_on_it) {
    const std::string at = follow(path, true);
    // file_on_it appears only in the log; the flush itself is judged on `path`.
    note("flush_volume " + at + (file_on_it.empty() ? "" : " " + clean(file_on_it)));
    if (const auto error = fault(Op::flush, at, 0, 0))
        return *error;
    const Node *node = node_at(at, false);
    return node && node->kind == Node::Kind::folder ? std::error_code() : posix_error(ENOENT);
}

std::string MemoryDisk::resolve(const std::string &path, PathForm) {
    // Each PathForm gives the same clean, fully followed path.
    return follow(path, true);
}

ErrorOr<std::unique_ptr<Listing>> MemoryDisk::list(const std::string &folder) {
    const std::string at = follow(folder, true);
    const Node *node = node_at(at, false);
    if (!node)
        return posix_error(ENOENT);
    if (node->kind != Node::Kind::folder)
        return posix_error(ENOTDIR);
    const Place place = place_of(at);
    std::vector<std::string> names;
    for (const auto &entry : place.disk->entries) {
        const std::string &inner = entry.first;
        // Only direct children: entries whose parent is the folder's inner path, so for folder "a"
        // the entries "a/b", "a/b/c" and "a/d" list as "b" and "d", in map key order.
        if (!inner.empty() && inner_parent(inner) == place.inner)
            names.push_back(inner.substr(place.inner.empty() ? 0 : place.inner.size() + 1));
    }
    return std::unique_ptr<Listing>(new MemoryListing(names));
}

std::optional<FileFacts> MemoryDisk::standard_stream_facts(int stream) {
    // Streams 0 to 2 answer from stream_facts; any other number gives nullopt.
    return stream >= 0 && stream < 3 ? stream_facts[stream] : std::nullopt;
}
