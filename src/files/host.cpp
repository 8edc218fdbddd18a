// What every host does alike, on top of the interface (host.h).
#include "files/host.h"

#include <cerrno>

namespace {

// Gives the text for each FileError code, which cause_text gets through error_code::message. A
// value outside the enum gets the fallback text.
class FileErrorCategory : public std::error_category {
  public:
    const char *name() const noexcept override { return "dorvane.file"; }
    std::string message(int error) const override {
        switch (static_cast<FileError>(error)) {
        case FileError::end_of_file:
            return "file ends before the block";
        case FileError::not_regular:
            return "not a regular file";
        case FileError::not_open:
            return "no file open";
        case FileError::not_written_over:
            return "another file stands at that name";
        case FileError::digest_failed:
            return "its digest could not be taken";
        }
        return "unknown file error";
    }
};

// Moves exactly `length` bytes with `step` (a read_some or write_some), one
// call after another until the block is whole. A call that moves nothing ends
// it: at the end of a file the block is short.
template <typename Byte, typename Step>
std::error_code move_whole(Byte *buffer, std::size_t length, Step step) {
    std::size_t done = 0;
    while (done < length) {
        const ErrorOr<std::size_t> moved = step(buffer + done, length - done);
        if (!moved)
            return moved.error();
        // A step that moves nothing before the block is whole becomes end_of_file, so a short
        // block is an error. For example, asking for 100 bytes with 60 left gives 60, then 0, then
        // the error.
        if (*moved == 0)
            return FileError::end_of_file;
        done += *moved;
    }
    return {};
}

std::error_code read_whole(File &file, unsigned char *buffer, std::size_t length) {
    // Every block asked for is one the file should hold: a read of nothing fails.
    if (length == 0)
        return FileError::end_of_file;
    return move_whole(buffer, length, [&file](unsigned char *at, std::size_t left) {
        return file.read_some(at, left);
    });
}

// Unlike read_whole, a length of 0 succeeds at once, because the loop never runs.
std::error_code write_whole(File &file, const unsigned char *buffer, std::size_t length) {
    return move_whole(buffer, length, [&file](const unsigned char *at, std::size_t left) {
        return file.write_some(at, left);
    });
}

} // namespace

// One static instance, so every FileError code compares through the same category object.
const std::error_category &file_error_category() {
    static const FileErrorCategory category;
    return category;
}

// Builds the error_code that a FileError becomes when returned as one, as move_whole does with
// end_of_file.
std::error_code make_error_code(FileError error) {
    return {static_cast<int>(error), file_error_category()};
}

// A full disk counts as no room, and so does an exceeded quota where the platform defines EDQUOT.
bool is_no_room(const std::error_code &error) {
#ifdef EDQUOT
    if (error == std::error_code(EDQUOT, std::generic_category()))
        return true;
#endif
    return error == std::errc::no_space_on_device;
}

bool is_name_taken(const std::error_code &error) {
    return error == std::errc::file_exists;
}

// Goes through the caller's buffer with copy_through_buffer.
CopyOutcome Host::copy(unsigned char *buffer, std::size_t capacity, std::size_t length, File &from,
                       File &to) {
    return copy_through_buffer(buffer, capacity, length, from, to);
}

// Gives null on failure and stores the cause in *why when why is given. On success *why is not
// touched.
Stream open_file(Host &host, const std::string &path, OpenMode mode, std::error_code *why) {
    ErrorOr<Stream> opened = host.open(path, mode);
    if (!opened && why)
        *why = opened.error();
    return opened ? std::move(*opened) : nullptr;
}

std::error_code read_block(const Stream &stream, unsigned char *buffer, std::size_t length) {
    // A null stream reports not_open and reads nothing.
    if (!stream)
        return FileError::not_open;
    return read_whole(*stream, buffer, length);
}

std::error_code write_block(const Stream &stream, const unsigned char *buffer, std::size_t length) {
    if (!stream)
        return FileError::not_open;
    return write_whole(*stream, buffer, length);
}

CopyOutcome copy_through_buffer(unsigned char *buffer, std::size_t capacity, std::size_t length,
                                File &from, File &to) {
    std::size_t done = 0;
    do { // once at least: a read of nothing fails, as it does alone
        // Each round moves at most capacity bytes: length 10 with capacity 4 gives steps 4, 4 and
        // 2. A length of 0 still runs once with a step of 0, which read_whole fails as
        // end_of_file.
        const std::size_t step = length - done < capacity ? length - done : capacity;
        // The outcome names the side that failed, read or write, so the caller can tell which file
        // to blame.
        if (const std::error_code error = read_whole(from, buffer, step))
            return CopyOutcome{CopyOutcome::Step::read, error};
        if (const std::error_code error = write_whole(to, buffer, step))
            return CopyOutcome{CopyOutcome::Step::write, error};
        done += step;
    } while (done < length);
    return CopyOutcome{};
}

std::error_code seek_to(const Stream &stream, std::uint64_t offset) {
    return stream ? stream->seek(offset) : make_error_code(FileError::not_open);
}

std::error_code close_file(Stream &stream) {
    // Closing a null stream is no error, so calling close_file again after a close does nothing.
    if (!stream)
        return {};
    const std::error_code closed = stream->close();
    // The stream is reset even when close fails, so it is never closed twice, and the close error
    // is still handed back.
    stream.reset();
    return closed;
}

std::uint64_t file_length(const Stream &stream) {
    // A null stream gives 0, the same as an empty file.
    return stream ? stream->facts().length : 0;
}

FileFacts file_facts(const Stream &stream) {
    return stream ? stream->facts() : FileFacts{};
}

std::optional<FileFacts> file_facts(Host &host, const std::string &path) {
    // Asks with Follow::links, so a link gives the facts of its target.
    return host.look(path, Follow::links).value();
}

std::optional<FileId> file_id(Host &host, const std::string &path) {
    const std::optional<FileFacts> facts = file_facts(host, path);
    // With no facts the id is nullopt; otherwise it is the facts' own id, which may itself be
    // empty.
    return facts ? facts->id : std::nullopt;
}
