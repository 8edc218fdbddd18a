// The portable half of the host layer: what both hosts do alike, on top of
// the calls each supplies (host_file.h).
#include "files/host_file.h"

namespace {

// Moves exactly `length` bytes with `step` (read_some or write_some), one
// system call after another until the block is whole. A call that moves
// nothing ends it: at the end of a file the block is short.
template <typename Byte, typename Step>
IoError move_whole(const Stream &stream, Byte *buffer, std::size_t length, Step step) {
    if (!stream)
        return IoError::other;
    std::size_t done = 0;
    while (done < length) {
        std::size_t moved = 0;
        const IoError error = step(*stream, buffer + done, length - done, moved);
        if (error != IoError::none)
            return error;
        if (moved == 0)
            return IoError::other;
        done += moved;
    }
    return IoError::none;
}

} // namespace

IoError read_block(const Stream &stream, unsigned char *buffer, std::size_t length) {
    // Every block asked for is one the file should hold: a read of nothing fails.
    if (length == 0)
        return IoError::other;
    return move_whole(stream, buffer, length, read_some);
}

IoError write_block(const Stream &stream, const unsigned char *buffer, std::size_t length) {
    return move_whole(stream, buffer, length, write_some);
}

CopyOutcome copy_through_buffer(unsigned char *buffer, std::size_t capacity, std::size_t length,
                                const Stream &from, const Stream &to) {
    std::size_t done = 0;
    do { // once at least: a read of nothing fails, as it does alone
        const std::size_t step = length - done < capacity ? length - done : capacity;
        if (IoError error = read_block(from, buffer, step); error != IoError::none)
            return CopyOutcome{CopyOutcome::Step::read, error};
        if (IoError error = write_block(to, buffer, step); error != IoError::none)
            return CopyOutcome{CopyOutcome::Step::write, error};
        done += step;
    } while (done < length);
    return CopyOutcome{};
}

std::uint64_t file_length(const Stream &stream) {
    return stream ? stream->facts.length : 0;
}

FileFacts file_facts(const Stream &stream) {
    return stream ? stream->facts : FileFacts{};
}

std::optional<FileId> file_id(const std::string &path) {
    const std::optional<FileFacts> facts = file_facts(path);
    return facts ? facts->id : std::nullopt;
}
