// Windows host layer: Win32 file handles (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy). Paths are UTF-8
// above this layer; here they become UTF-16 and reach the wide (...W) calls in
// the \\?\ form of their full path, so that names in any script and paths of
// any length get through. Free space is asked of the part's own folder, parts
// are flushed as they are closed, and volume serial and file index give a
// file's identity.
#include "files/host_windows.h"
#include "files/host_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

const PathStyle host_path_style = PathStyle::dos;

// ---------------------------------------------------------------------------
// Text at the edge.

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The length of the UTF-8 sequence that starts at `text[at]`, its code point
// in `code`; 0 when no valid sequence starts there. Surrogate code points are
// taken (a lone one is written so, see utf8_from_wide); overlong forms and
// code points past U+10FFFF are not.
std::size_t utf8_sequence(const std::string &text, std::size_t at, char32_t &code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    return code >= least && code <= 0x10FFFF ? length : 0;
}

// One byte that is not UTF-8, read in the OEM code page: such bytes come from
// part headers written in the DOS world ('82 74 82' is "été" in code pages
// 437 and 850), never from the command line, which arrives as UTF-16.
wchar_t oem_character(char byte) {
    wchar_t c = 0;
    if (::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, &byte, 1, &c, 1) != 1)
        return static_cast<wchar_t>(REPLACEMENT);
    return c;
}

void append_utf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string utf8_from_wide(const std::wstring &text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = static_cast<char16_t>(text[i]);
        if (is_high_surrogate(code) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<char16_t>(text[i + 1]))) {
            code =
                0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        append_utf8(out, code);
    }
    return out;
}

std::wstring wide_from_utf8(const std::string &text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text, at, code);
        if (length == 0) {
            out += oem_character(text[at]);
            ++at;
            continue;
        }
        at += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Paths as Windows reads them.

namespace {

bool starts_with(const std::wstring &text, const wchar_t *prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

// The full path of `path` as Windows reads it: relative names and 'd:' (the
// current folder of D:) put in full, '/' made '\', '.' and '..' taken out,
// trailing dots and spaces dropped, a device name such as NUL made \\.\NUL.
// Empty when that fails.
std::wstring full_path(const std::wstring &path) {
    if (path.empty())
        return {};
    std::wstring full(MAX_PATH, L'\0');
    // Asked again with the length it asks for; the current folder can change
    // in between, hence a few tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD n =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            return {};
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
    return {};
}

// The name the wide calls are given for `path`: its full path in the \\?\ form,
// so that the limit on its length is the file system's and not the API's
// (\\server\share\... as \\?\UNC\server\share\...). A path already in that form
// is taken as it is, and so is a device path (\\.\NUL).
std::wstring system_path(const std::string &path) {
    const std::wstring wide = wide_from_utf8(path);
    if (starts_with(wide, L"\\\\?\\"))
        return wide;
    const std::wstring full = full_path(wide);
    if (full.empty())
        return wide; // the call it is given to fails on its own
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\"))
        return full;
    if (starts_with(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The system path of the folder `folder`, with the trailing separator a
// folder name needs in some calls.
std::wstring folder_path(const std::string &folder) {
    std::wstring path = system_path(folder);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

} // namespace

std::wstring system_path_of(const std::string &path) {
    return system_path(path);
}

// ---------------------------------------------------------------------------
// Files.

namespace {

// Every sharing mode: Dorvane never needs a file to itself, and a file that
// another program has open must still be readable.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system path of the last part put on its medium as it was closed, if
// nothing was opened for writing since: flush_volume need not flush it again.
std::wstring last_flushed;

// A file being written is shared for reading, and for deleting: a stop
// removes it while it is still open (it goes when the process ends).
constexpr DWORD WRITE_SHARE = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t MAX_CALL = 1u << 30;

// The cause of the failed call that left GetLastError.
IoError last_error() {
    switch (::GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return IoError::exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return IoError::no_room;
    default:
        return IoError::other;
    }
}

bool close_handle(HostFile *file) {
    HANDLE handle = file->native;
    delete file;
    return ::CloseHandle(handle) != 0;
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION &info) {
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Seconds from 1601 to 1970, and 100-nanosecond ticks in a second.
constexpr std::int64_t EPOCH_SECONDS = 11644473600;
constexpr std::int64_t TICKS = 10000000;

// What the system says of a file open on a disk (`disk`). The time of change
// is kept as on POSIX: file indexes do not tell files apart on every file
// system (exFAT has none of its own), and the same rule holds on both hosts.
FileFacts facts_of(const BY_HANDLE_FILE_INFORMATION &info, bool disk) {
    FileFacts facts;
    facts.id = id_of(info);
    facts.length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::uint64_t written =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    facts.changed = static_cast<std::int64_t>(written / TICKS) - EPOCH_SECONDS;
    facts.stamped = written != 0;
    facts.links = info.nNumberOfLinks;
    facts.regular = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return facts;
}

// `handle` as a stream that knows its file, when it is open on a regular file
// on a disk; else it is closed and the stream null. A directory, a device
// (CON, NUL, COM1) or a pipe is no regular file.
Stream regular_stream(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    HostFile file(handle);
    file.facts = facts_of(info, true);
    return Stream(new HostFile(file));
}

// True when the folder `folder` (a system path) is on a removable drive: a
// floppy or a USB stick, whose medium the user is asked to swap. The answer
// for the last folder asked is kept: a run writes all its parts to one.
bool on_removable_drive(const std::wstring &folder) {
    static std::wstring last_folder;
    static bool last_answer = false;
    if (folder == last_folder)
        return last_answer;
    std::wstring volume(folder.size() + 2, L'\0');
    bool removable = false;
    if (::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        volume.resize(std::char_traits<wchar_t>::length(volume.c_str()));
        // The drive's own name, 'A:\' (or a folder on it), as GetDriveTypeW
        // takes it: '\\?\A:\' and '\\.\A:\' name the same drive.
        if ((starts_with(volume, L"\\\\?\\") || starts_with(volume, L"\\\\.\\")) &&
            volume.size() >= 6 && volume[5] == L':')
            volume.erase(0, 4);
        removable = ::GetDriveTypeW(volume.c_str()) == DRIVE_REMOVABLE;
    }
    last_folder = folder;
    last_answer = removable;
    return removable;
}

HANDLE create_handle(const std::wstring &name, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) {
    return ::CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// The open of `name` in `mode`. Not emptied at the open: whatever is there is
// emptied only once it is known to be a regular file, and a device opens at
// once and is refused. In the modes for parts, a reparse point (a symbolic
// link, dangling or not, or a junction) is opened itself, never what it
// points to.
HANDLE open_handle(const std::wstring &name, OpenMode mode) {
    constexpr DWORD as_itself = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    switch (mode) {
    case OpenMode::read:
        return create_handle(name, GENERIC_READ, SHARE_ALL, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN);
    case OpenMode::create:
        return create_handle(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL);
    case OpenMode::create_new:
        return create_handle(name, GENERIC_WRITE, WRITE_SHARE, CREATE_NEW, as_itself);
    case OpenMode::write_existing:
        return create_handle(name, GENERIC_WRITE, WRITE_SHARE, OPEN_EXISTING, as_itself);
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

void HostFileCloser::operator()(HostFile *file) const {
    close_handle(file);
}

Stream open_file(const std::string &path, OpenMode mode, IoError *why) {
    const std::wstring name = system_path(path);
    if (mode != OpenMode::read)
        last_flushed.clear();
    HANDLE handle = open_handle(name, mode);
    IoError error = handle == INVALID_HANDLE_VALUE ? last_error() : IoError::other;
    Stream stream = regular_stream(handle);
    if (stream && mode == OpenMode::create && stream->facts.length > 0) {
        error = empty_file(stream);
        if (error != IoError::none)
            stream.reset();
    }
    // Windows flushes no volume for a user who is not an administrator, and a
    // prompt for another disk may follow any part, on any drive (USB disks
    // and SSDs are fixed drives): every part is put on its medium as it is
    // closed.
    if (stream && (mode == OpenMode::create_new || mode == OpenMode::write_existing)) {
        stream->flush_at_close = true;
        stream->system_path = name;
    }
    if (!stream && why)
        *why = error;
    return stream;
}

IoError empty_file(const Stream &stream) {
    if (!stream || !seek_to(stream, 0))
        return IoError::other;
    if (!::SetEndOfFile(stream->native))
        return last_error();
    stream->facts.length = 0;
    return IoError::none;
}

bool seek_to(const Stream &stream, std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return stream && ::SetFilePointerEx(stream->native, to, nullptr, FILE_BEGIN);
}

bool remove_file(const std::string &path) {
    return ::DeleteFileW(system_path(path).c_str()) != 0;
}

// A part is put on the medium before it is closed: the next thing the user
// may be asked is to take that medium out.
IoError close_file(Stream &stream) {
    if (!stream)
        return IoError::none;
    HostFile *file = stream.release();
    const bool flushed = !file->flush_at_close || ::FlushFileBuffers(file->native);
    if (file->flush_at_close)
        last_flushed = flushed ? file->system_path : std::wstring();
    const IoError flush_error = flushed ? IoError::none : last_error();
    const bool closed = close_handle(file);
    if (!flushed)
        return flush_error;
    return closed ? IoError::none : last_error();
}

namespace {

// One ReadFile or WriteFile call of at most MAX_CALL bytes.
template <typename Call> IoError one_call(Call call, std::size_t length, std::size_t &moved) {
    DWORD done = 0;
    if (!call(static_cast<DWORD>(length < MAX_CALL ? length : MAX_CALL), &done))
        return last_error();
    moved = done;
    return IoError::none;
}

} // namespace

IoError read_some(const HostFile &file, unsigned char *buffer, std::size_t length,
                  std::size_t &moved) {
    return one_call(
        [&](DWORD ask, DWORD *done) {
            return ::ReadFile(file.native, buffer, ask, done, nullptr) != 0;
        },
        length, moved);
}

IoError write_some(const HostFile &file, const unsigned char *buffer, std::size_t length,
                   std::size_t &moved) {
    return one_call(
        [&](DWORD ask, DWORD *done) {
            return ::WriteFile(file.native, buffer, ask, done, nullptr) != 0;
        },
        length, moved);
}

// The kernel has no copy between two handles here: the block goes through
// `buffer`.
CopyOutcome copy_block(unsigned char *buffer, std::size_t capacity, std::size_t length,
                       const Stream &from, const Stream &to) {
    return copy_through_buffer(buffer, capacity, length, from, to);
}

IoError put_on_medium(const Stream &stream) {
    if (!stream)
        return IoError::other;
    return ::FlushFileBuffers(stream->native) ? IoError::none : last_error();
}

// Written through: the new name is on the disk when the call returns.
bool replace_file(const std::string &from, const std::string &to) {
    return ::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void copy_permissions(const Stream &, const Stream &) {}

namespace {

std::optional<FileFacts> stream_file(int stream) {
    static const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    // Standard output on a console goes through a pipe of the program's
    // own: the C runtime's handle is the one it writes to.
    HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(stream));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        handle = ::GetStdHandle(which[stream]);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
        ::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return facts_of(info, true);
}

} // namespace

std::optional<FileFacts> standard_stream_facts(int stream) {
    static const std::optional<FileFacts> files[] = {stream_file(0), stream_file(1),
                                                     stream_file(2)};
    if (stream < 0 || stream > 2)
        return std::nullopt;
    return files[stream];
}

void silence_standard_stream(int stream) {
    const int null = ::_open("NUL", _O_WRONLY);
    if (null >= 0 && null != stream) {
        ::_dup2(null, stream);
        ::_close(null);
    }
}

// ---------------------------------------------------------------------------
// Disks.

// No folder is held open here: the folder's system path is kept and asked
// about each time.
struct HostFolder {
    std::wstring path;
};

void HostFolderCloser::operator()(HostFolder *folder) const {
    delete folder;
}

Folder open_folder(const std::string &path) {
    std::wstring folder = folder_path(path);
    if (folder.empty())
        return nullptr;
    return Folder(new HostFolder{folder});
}

// The folder itself is asked, not its drive's root: a volume mounted in a
// folder is measured as itself. A drive with no medium, one that is not
// ready, a letter that names nothing: no answer. Windows keeps no count of
// files that could run out, so a new file always has a place.
std::optional<FreeSpace> free_space(const Folder &folder) {
    ULARGE_INTEGER available, total, free;
    if (!folder || !::GetDiskFreeSpaceExW(folder->path.c_str(), &available, &total, &free))
        return std::nullopt;
    // The space this user may use: disk quotas count.
    FreeSpace space;
    space.bytes = available.QuadPart;
    return space;
}

// A folder is the root of its volume when the volume's path is the folder
// itself: a drive's root, or a folder a volume is mounted in.
FolderKind folder_kind(const std::string &path) {
    const std::wstring folder = folder_path(path);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return FolderKind::missing;
    std::wstring volume(folder.size() + 2, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return FolderKind::within_volume;
    volume.resize(std::char_traits<wchar_t>::length(volume.c_str()));
    return ::CompareStringOrdinal(volume.c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL
               ? FolderKind::volume_root
               : FolderKind::within_volume;
}

// The volume's path that Windows gives for the folder: a drive's root, or the
// folder a volume is mounted in. No drive is the root of the whole tree.
std::optional<VolumeRoot> volume_root_of(const std::string &path) {
    if (folder_kind(path) == FolderKind::missing)
        return std::nullopt;
    const std::wstring folder = folder_path(path);
    std::wstring volume(folder.size() + 2, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return std::nullopt;
    volume.resize(std::char_traits<wchar_t>::length(volume.c_str()));
    return VolumeRoot{utf8_from_wide(volume), false};
}

// Opened with no access, as itself if it is a link: what it takes on the
// volume (its allocation, in whole clusters) and how many names it has.
std::optional<FileRoom> file_room(const std::string &path) {
    HANDLE handle = create_handle(system_path(path), 0, SHARE_ALL, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_STANDARD_INFO standard;
    const bool known =
        ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
        ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    ::CloseHandle(handle);
    if (!known)
        return std::nullopt;
    FileRoom room;
    room.bytes = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
    room.links = info.nNumberOfLinks;
    room.id = id_of(info);
    return room;
}

bool on_removable_media(const std::string &path) {
    return on_removable_drive(folder_path(path));
}

// Every part was flushed as it was closed (close_file, which reports a
// failure as a failed close), so it is on the medium already. The volume
// itself cannot be flushed without an administrator's rights: the file
// written there, `file_on_it` (the rebuilt file), is flushed instead.
bool flush_volume(const std::string &, const std::string &file_on_it) {
    const std::wstring name = system_path(file_on_it);
    if (file_on_it.empty() || name == last_flushed)
        return true;
    HANDLE handle =
        create_handle(name, GENERIC_WRITE, SHARE_ALL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    return ::CloseHandle(handle) != 0 && flushed;
}

// Windows has no call that starts writing a file back without waiting for it
// (FlushFileBuffers waits): its cache writes dirty data back within seconds
// of its own accord.
void start_writeback(const Stream &, std::uint64_t, std::uint64_t) {}

// ---------------------------------------------------------------------------
// Identities and names.

// The full path, as Windows reads the name when it creates the file.
std::string resolved_path(const std::string &path) {
    const std::wstring full = full_path(wide_from_utf8(path));
    return full.empty() ? path : utf8_from_wide(full);
}

// Each entry under its long name and, where it has one, its short (8.3) name:
// a set named by a short name is compared with the names it stands for.
struct HostListing {
    HANDLE find;
    WIN32_FIND_DATAW entry;
    bool entry_read;        // `entry` is one the caller has not had yet
    std::string short_name; // the short name still to give of the last entry
};

void HostListingCloser::operator()(HostListing *listing) const {
    ::FindClose(listing->find);
    delete listing;
}

Listing open_listing(const std::string &folder) {
    std::wstring pattern = system_path(folder);
    if (pattern.empty())
        return nullptr;
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    Listing listing(new HostListing{});
    listing->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &listing->entry,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing->find == INVALID_HANDLE_VALUE) {
        listing->find = nullptr;
        listing.reset();
        return nullptr;
    }
    listing->entry_read = true;
    return listing;
}

std::optional<std::string> next_entry(const Listing &listing) {
    if (!listing)
        return std::nullopt;
    if (!listing->short_name.empty()) {
        std::string name = std::move(listing->short_name);
        listing->short_name.clear();
        return name;
    }
    while (listing->entry_read || ::FindNextFileW(listing->find, &listing->entry)) {
        listing->entry_read = false;
        const std::wstring name = listing->entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring short_name = listing->entry.cAlternateFileName;
        if (!short_name.empty() && short_name != name)
            listing->short_name = utf8_from_wide(short_name);
        return utf8_from_wide(name);
    }
    return std::nullopt;
}

// No access is asked for: reading the facts needs
// none, and a file that is open for writing elsewhere still answers. Backup
// semantics let a folder open too; 'd:' is the current folder of D:.
std::optional<FileFacts> file_facts(const std::string &path) {
    HANDLE handle =
        create_handle(system_path(path), 0, SHARE_ALL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return facts_of(info, disk);
}

std::optional<FileFacts> current_facts(const Stream &stream) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!stream || !::GetFileInformationByHandle(stream->native, &info))
        return std::nullopt;
    return facts_of(info, true);
}

std::string full_path_of(const std::string &path) {
    return resolved_path(path);
}

// Windows hands a process its standard handles apart from the files it opens,
// and has no signal for the file-size limit. What it has is a message box for
// a drive with no disk in it: that must be a failed call instead, since the
// program asks for the disk itself.
void prepare_process() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}
