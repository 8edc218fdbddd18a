#include "parts/copy_steps.h"

#include "console/progress.h"

#include <algorithm>

namespace {

// One Host::copy, the streams open.
CopyOutcome copy_block(Host &host, unsigned char *buffer, std::size_t capacity, std::size_t length,
                       const Stream &from, const Stream &to) {
    if (!from)
        return CopyOutcome{CopyOutcome::Step::read, make_error_code(FileError::not_open)};
    if (!to)
        return CopyOutcome{CopyOutcome::Step::write, make_error_code(FileError::not_open)};
    return host.copy(buffer, capacity, length, *from, *to);
}

// Copies `length` bytes in steps of at most `most`, `step` moving each one,
// and on a terminal (`shown`) the progress of the file of `whole` bytes,
// `done` of which were there before, between them; the line is empty again
// when this returns. Once at least: a copy of nothing goes as `step` says.
template <typename Step>
CopyOutcome copy_in_steps(std::size_t length, std::size_t most, bool shown, std::uint64_t done,
                          std::uint64_t whole, const Step &step) {
    Progress progress = start_progress(done, whole, shown ? clock_millis() : 0);
    if (shown)
        show_progress_text(progress_update(progress, progress.started));
    CopyOutcome outcome;
    std::size_t copied = 0;
    do {
        const std::size_t size = std::min(length - copied, most);
        outcome = step(size);
        if (outcome.failed != CopyOutcome::Step::done)
            break;
        copied += size;
        progress.done = done + copied;
        if (shown && copied < length) {
            const std::int64_t now = clock_millis();
            if (progress_due(progress, now))
                show_progress_text(progress_update(progress, now));
        }
    } while (copied < length);
    if (shown)
        show_progress_text(progress_erasure(progress));
    return outcome;
}

} // namespace

CopyOutcome copy_showing_progress(Host &host, unsigned char *buffer, std::size_t capacity,
                                  std::size_t length, const Stream &from, const Stream &to,
                                  std::uint64_t done, std::uint64_t whole) {
    // Not on a terminal: the copy that the operation makes without progress,
    // down to its calls to the system.
    if (!progress_shown())
        return copy_block(host, buffer, capacity, length, from, to);
    return copy_in_steps(length, PROGRESS_STEP, true, done, whole, [&](std::size_t size) {
        return copy_block(host, buffer, capacity, size, from, to);
    });
}

CopyOutcome copy_part_bytes(Host &host, unsigned char *buffer, std::size_t capacity,
                            std::size_t length, const Stream &from, const Stream &to,
                            const Hash *hash, std::uint64_t done, std::uint64_t whole) {
    if (!hash || !*hash)
        return copy_showing_progress(host, buffer, capacity, length, from, to, done, whole);
    if (length == 0)
        return CopyOutcome{};
    return copy_in_steps(length, capacity, progress_shown(), done, whole, [&](std::size_t size) {
        if (const std::error_code error = read_block(from, buffer, size))
            return CopyOutcome{CopyOutcome::Step::read, error};
        if (!add_to_hash(*hash, buffer, size))
            return CopyOutcome{CopyOutcome::Step::read, make_error_code(FileError::digest_failed)};
        if (const std::error_code error = write_block(to, buffer, size))
            return CopyOutcome{CopyOutcome::Step::write, error};
        return CopyOutcome{};
    });
}
