// Windows host layer: Win32 file handles (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy), the free space of
// a drive's root for the disk prompts, volume serial and file index for file
// identity.
#include "files/host.h"

#include <direct.h>
#include <limits>
#include <windows.h>

struct HostFile {
    HANDLE handle;
};

const PathStyle host_path_style = PathStyle::dos;

namespace {

// Every sharing mode: Dorvane never needs a file to itself, and a file that
// another program has open must still be readable.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t MAX_CALL = 1u << 30;

bool close_handle(HostFile *file) {
    HANDLE handle = file->handle;
    delete file;
    return ::CloseHandle(handle) != 0;
}

// True when `handle` is open on a regular file on a disk: not a directory, a
// device (CON, NUL, COM1) or a pipe.
bool is_regular_file(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool has_drive_prefix(const std::string &path) {
    return path.size() >= 2 && path[1] == ':';
}

bool is_unc(const std::string &path) {
    return !has_drive_prefix(path) && path.size() >= 2 && is_separator(path[0]) &&
           is_separator(path[1]);
}

// Volume serial and file index of an existing file or folder.
bool identity_of(const std::string &path, BY_HANDLE_FILE_INFORMATION &info) {
    // No access asked for: reading the identity needs none, and a file that is
    // open for writing elsewhere still answers. Backup semantics let a folder
    // open too.
    HANDLE handle = ::CreateFileA(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return ok;
}

// True when both identities are of one file, whatever its names.
bool same_identity(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

void HostFileCloser::operator()(HostFile *file) const {
    close_handle(file);
}

Stream open_file(const std::string &path, OpenMode mode) {
    if (mode == OpenMode::read) {
        HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;
        if (!is_regular_file(handle)) {
            ::CloseHandle(handle);
            return nullptr;
        }
        return Stream(new HostFile{handle});
    }
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return Stream(new HostFile{handle});
}

Stream create_file_except(const std::string &path, const Stream &keep) {
    // Most files created are new, and a new file cannot be the one kept: one
    // exclusive create answers both questions.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        return Stream(new HostFile{handle});
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION existing, kept;
    if (keep && ::GetFileInformationByHandle(keep->handle, &kept) && identity_of(path, existing) &&
        same_identity(existing, kept))
        return nullptr;
    return open_file(path, OpenMode::create);
}

bool close_file(Stream &stream) {
    if (!stream)
        return true;
    return close_handle(stream.release());
}

bool file_exists(const std::string &path) {
    return open_file(path, OpenMode::read) != nullptr;
}

bool transfer_block(Direction direction, unsigned char *buffer, std::size_t length,
                    const Stream &stream) {
    if (!stream)
        return false;
    if (direction == Direction::read && length == 0)
        return false;
    std::size_t done = 0;
    while (done < length) {
        DWORD ask = static_cast<DWORD>(length - done < MAX_CALL ? length - done : MAX_CALL);
        DWORD moved = 0;
        BOOL ok = direction == Direction::read
                      ? ::ReadFile(stream->handle, buffer + done, ask, &moved, nullptr)
                      : ::WriteFile(stream->handle, buffer + done, ask, &moved, nullptr);
        // A read of nothing is the end of the file: the block is short.
        if (!ok || moved == 0)
            return false;
        done += moved;
    }
    return true;
}

// The kernel has no copy between two handles here: the block goes through
// `buffer`.
CopyOutcome copy_block(unsigned char *buffer, std::size_t length, const Stream &from,
                       const Stream &to) {
    return copy_through_buffer(buffer, length, from, to);
}

std::uint64_t file_length(const Stream &stream) {
    LARGE_INTEGER size;
    if (!stream || !::GetFileSizeEx(stream->handle, &size) || size.QuadPart < 0)
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::uint64_t free_bytes_at(const std::string &path) {
    constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
    std::string root;
    if (is_unc(path)) {
        // \\server\share\...: no drive letter; the folder itself is asked,
        // with the trailing separator a network path needs.
        root = folder_of(path);
    } else {
        int drive = drive_of_path(path, current_drive());
        if (drive < 0 || drive >= 26)
            return unknown;
        root = {static_cast<char>('A' + drive), ':', '\\'};
    }
    ULARGE_INTEGER available, total, free;
    if (!::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free))
        return unknown;
    // The space this user may use: disk quotas count.
    return available.QuadPart;
}

int current_drive() {
    return ::_getdrive() - 1;
}

bool same_file(const std::string &a, const std::string &b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!identity_of(a, ia) || !identity_of(b, ib))
        return false;
    return same_identity(ia, ib);
}
