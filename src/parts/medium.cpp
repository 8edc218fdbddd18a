/*
 * Keeps track of the file last put on the medium as it was closed, so that a later flush of its
 * volume can skip it. Opening any file for writing forgets that file, and a close records it only
 * when its flush succeeded.
 */
#include "parts/medium.h"

Stream open_to_write(Medium &medium, const std::string &path, OpenMode mode, std::error_code *why) {
    medium.last_flushed.clear();
    return open_file(medium.host, path, mode, why);
}

std::error_code close_written(Medium &medium, Stream &file, const std::string &path) {
    if (!file)
        return {};
    const std::error_code flushed = medium.each_file ? file->put_on_medium() : std::error_code();
    if (medium.each_file)
        medium.last_flushed = flushed ? std::string() : path;
    const std::error_code closed = close_file(file);
    return flushed ? flushed : closed;
}

std::error_code close_on_medium(Medium &medium, Stream &file, const std::string &path) {
    if (!file)
        return make_error_code(FileError::not_open);
    const std::error_code flushed = file->put_on_medium();
    medium.last_flushed = flushed ? std::string() : path;
    const std::error_code closed = close_file(file);
    return flushed ? flushed : closed;
}

std::error_code flush_medium(Medium &medium, const std::string &folder,
                             const std::string &file_on_it) {
    // With each_file, a volume flush comes down to the named file, so an empty name or the file
    // just flushed at its close leaves nothing to do.
    if (medium.each_file && (file_on_it.empty() || file_on_it == medium.last_flushed))
        return {};
    return medium.host.flush_volume(folder, file_on_it);
}
