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

} // namespace

CopyOutcome copy_showing_progress(Host &host, unsigned char *buffer, std::size_t capacity,
                                  std::size_t length, const Stream &from, const Stream &to,
                                  std::uint64_t done, std::uint64_t whole) {
    // Not on a terminal: the copy that the operation makes without progress,
    // down to its calls to the system.
    if (!progress_shown())
        return copy_block(host, buffer, capacity, length, from, to);
    Progress progress = start_progress(done, whole, clock_millis());
    show_progress_text(progress_update(progress, progress.started));
    CopyOutcome outcome;
    std::size_t copied = 0;
    do { // once at least: a copy of nothing fails or not as copy_block says
        const std::size_t step = std::min(length - copied, PROGRESS_STEP);
        outcome = copy_block(host, buffer, capacity, step, from, to);
        if (outcome.failed != CopyOutcome::Step::done)
            break;
        copied += step;
        progress.done = done + copied;
        if (copied < length) {
            const std::int64_t now = clock_millis();
            if (progress_due(progress, now))
                show_progress_text(progress_update(progress, now));
        }
    } while (copied < length);
    show_progress_text(progress_erasure(progress));
    return outcome;
}

CopyOutcome copy_part_bytes(Host &host, unsigned char *buffer, std::size_t capacity,
                            std::size_t length, const Stream &from, const Stream &to,
                            const Hash *hash, std::uint64_t done, std::uint64_t whole) {
    if (!hash || !*hash)
        return copy_showing_progress(host, buffer, capacity, length, from, to, done, whole);
    const bool shown = progress_shown();
    Progress progress = start_progress(done, whole, shown ? clock_millis() : 0);
    if (shown)
        show_progress_text(progress_update(progress, progress.started));
    CopyOutcome outcome;
    for (std::size_t copied = 0; copied < length;) {
        const std::size_t step = std::min(capacity, length - copied);
        if (const std::error_code error = read_block(from, buffer, step)) {
            outcome = CopyOutcome{CopyOutcome::Step::read, error};
            break;
        }
        if (!add_to_hash(*hash, buffer, step)) {
            outcome =
                CopyOutcome{CopyOutcome::Step::read, make_error_code(FileError::digest_failed)};
            break;
        }
        if (const std::error_code error = write_block(to, buffer, step)) {
            outcome = CopyOutcome{CopyOutcome::Step::write, error};
            break;
        }
        copied += step;
        progress.done = done + copied;
        if (shown && copied < length) {
            const std::int64_t now = clock_millis();
            if (progress_due(progress, now))
                show_progress_text(progress_update(progress, now));
        }
    }
    if (shown)
        show_progress_text(progress_erasure(progress));
    return outcome;
}
