// Windows host layer: Win32 file handles (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy). Paths are UTF-8
// above this layer; here they become UTF-16 and reach the wide (...W) calls in
// the \\?\ form of their full path, so that names in any script and paths of
// any length get through. Free space is asked of the part's own folder, and
// volume serial and file index give a file's identity. A failed call's cause
// is its GetLastError code, in a category of its own whose message is the
// system's.
#include "files/host_windows.h"
#include "files/host.h"
#include "files/utf8.h"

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

// One byte that is not UTF-8, read in the OEM code page: such bytes come from
// part headers written in the DOS world ('82 74 82' is "été" in code pages
// 437 and 850), never from the command line, which arrives as UTF-16.
wchar_t oem_character(char byte) {
    wchar_t c = 0;
    if (::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, &byte, 1, &c, 1) != 1)
        return static_cast<wchar_t>(REPLACEMENT);
    return c;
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
        const Utf8Sequence sequence = read_utf8(text, at);
        if (!sequence.valid) {
            out += oem_character(text[at]);
            ++at;
            continue;
        }
        at += sequence.length;
        char32_t code = sequence.code;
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
// Causes.

namespace {

// The codes of GetLastError, with the system's text for each. The causes the
// operations act on or name in their own words are the generic conditions
// too: a name already taken, a disk full, a name or folder not found, a file
// where a folder should be.
class WindowsCategory : public std::error_category {
  public:
    const char *name() const noexcept override { return "windows"; }

    std::string message(int code) const override {
        wchar_t *text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
        std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
        if (text)
            ::LocalFree(text);
        while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' ||
                                 wide.back() == L' ' || wide.back() == L'.'))
            wide.pop_back();
        return wide.empty() ? "error " + std::to_string(code) : utf8_from_wide(wide);
    }

    std::error_condition default_error_condition(int code) const noexcept override {
        switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::errc::file_exists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::errc::no_such_file_or_directory;
        case ERROR_DIRECTORY:
            return std::errc::not_a_directory;
        default:
            return {code, *this};
        }
    }
};

const std::error_category &windows_category() {
    static const WindowsCategory category;
    return category;
}

// The cause of the failed call that left GetLastError.
std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), windows_category()};
}

} // namespace

// ---------------------------------------------------------------------------
// Files.

namespace {

// Every sharing mode: Dorvane never needs a file to itself, and a file that
// another program has open must still be readable.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file being written is shared for reading, and for deleting: a stop
// removes it while it is still open (it goes when the process ends).
constexpr DWORD WRITE_SHARE = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t MAX_CALL = 1u << 30;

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

// One ReadFile or WriteFile call of at most MAX_CALL bytes.
template <typename Call> ErrorOr<std::size_t> one_call(Call call, std::size_t length) {
    DWORD done = 0;
    if (!call(static_cast<DWORD>(length < MAX_CALL ? length : MAX_CALL), &done))
        return last_error();
    return static_cast<std::size_t>(done);
}

class WindowsFile : public File {
  public:
    WindowsFile(HANDLE handle, const FileFacts &facts) : handle_(handle) { facts_ = facts; }
    ~WindowsFile() override {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    WindowsFile(const WindowsFile &) = delete;
    WindowsFile &operator=(const WindowsFile &) = delete;

    ErrorOr<std::size_t> read_some(unsigned char *buffer, std::size_t length) override {
        return one_call(
            [&](DWORD ask, DWORD *done) {
                return ::ReadFile(handle_, buffer, ask, done, nullptr) != 0;
            },
            length);
    }

    ErrorOr<std::size_t> write_some(const unsigned char *buffer, std::size_t length) override {
        return one_call(
            [&](DWORD ask, DWORD *done) {
                return ::WriteFile(handle_, buffer, ask, done, nullptr) != 0;
            },
            length);
    }

    std::error_code seek(std::uint64_t offset) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        return ::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? std::error_code()
                                                                    : last_error();
    }

    std::error_code empty() override {
        if (const std::error_code moved = seek(0))
            return moved;
        if (!::SetEndOfFile(handle_))
            return last_error();
        facts_.length = 0;
        return {};
    }

    std::error_code put_on_medium() override {
        return ::FlushFileBuffers(handle_) ? std::error_code() : last_error();
    }

    // Windows has no call that starts writing a file back without waiting
    // for it (FlushFileBuffers waits): its cache writes dirty data back within
    // seconds of its own accord.
    void start_writeback(std::uint64_t, std::uint64_t) override {}

    std::error_code close() override {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) ? std::error_code() : last_error();
    }

    ErrorOr<FileFacts> current_facts() const override {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(handle_, &info))
            return last_error();
        return facts_of(info, true);
    }

  private:
    HANDLE handle_;
};

// `handle` as a stream that knows its file, when it is open on a regular file
// on a disk; else it is closed and the open fails. A directory, a device
// (CON, NUL, COM1) or a pipe is no regular file.
ErrorOr<Stream> regular_stream(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(handle);
        return make_error_code(FileError::not_regular);
    }
    return Stream(new WindowsFile(handle, facts_of(info, true)));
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

// The path of the volume that holds the folder `folder` (a system path), as
// GetVolumePathNameW gives it: a drive's root, or the folder a volume is
// mounted in; none when the system gives no answer.
std::optional<std::wstring> volume_path(const std::wstring &folder) {
    std::wstring volume(folder.size() + 2, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return std::nullopt;
    volume.resize(std::char_traits<wchar_t>::length(volume.c_str()));
    return volume;
}

// No folder is held open here: the folder's system path is kept and asked
// about each time.
class WindowsFolder : public Folder {
  public:
    explicit WindowsFolder(std::wstring path) : path_(std::move(path)) {}

    // The folder itself is asked, not its drive's root: a volume mounted in a
    // folder is measured as itself. A drive with no medium, one that is not
    // ready, a letter that names nothing: no answer. Windows keeps no count of
    // files that could run out, so a new file always has a place.
    ErrorOr<FreeSpace> free_space() const override {
        ULARGE_INTEGER available, total, free;
        if (!::GetDiskFreeSpaceExW(path_.c_str(), &available, &total, &free))
            return last_error();
        // The space this user may use: disk quotas count.
        FreeSpace space;
        space.bytes = available.QuadPart;
        space.total = total.QuadPart;
        // The cluster, asked of the root of the folder's volume (the one
        // path the older call takes everywhere).
        wchar_t root[MAX_PATH + 1];
        DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
        if (::GetVolumePathNameW(path_.c_str(), root, MAX_PATH + 1) &&
            ::GetDiskFreeSpaceW(root, &sectors, &bytes, &free_clusters, &clusters) && sectors > 0 &&
            bytes > 0)
            space.block = static_cast<std::uint64_t>(sectors) * bytes;
        return space;
    }

  private:
    std::wstring path_;
};

// Each entry under its long name and, where it has one, its short (8.3) name:
// a set named by a short name is compared with the names it stands for.
class WindowsListing : public Listing {
  public:
    WindowsListing(HANDLE find, const WIN32_FIND_DATAW &entry) : find_(find), entry_(entry) {}
    ~WindowsListing() override { ::FindClose(find_); }
    WindowsListing(const WindowsListing &) = delete;
    WindowsListing &operator=(const WindowsListing &) = delete;

    std::optional<std::string> next() override {
        if (!short_name_.empty()) {
            std::string name = std::move(short_name_);
            short_name_.clear();
            return name;
        }
        while (entry_read_ || ::FindNextFileW(find_, &entry_)) {
            entry_read_ = false;
            const std::wstring name = entry_.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring short_name = entry_.cAlternateFileName;
            if (!short_name.empty() && short_name != name)
                short_name_ = utf8_from_wide(short_name);
            return utf8_from_wide(name);
        }
        return std::nullopt;
    }

  private:
    HANDLE find_;
    WIN32_FIND_DATAW entry_;
    bool entry_read_ = true; // `entry_` is one the caller has not had yet
    std::string short_name_; // the short name still to give of the last entry
};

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

class WindowsHost : public Host {
  public:
    ErrorOr<Stream> open(const std::string &path, OpenMode mode) override {
        ErrorOr<Stream> stream = regular_stream(open_handle(system_path(path), mode));
        if (stream && mode == OpenMode::create && (*stream)->facts().length > 0)
            if (const std::error_code emptied = (*stream)->empty())
                return emptied;
        return stream;
    }

    std::error_code remove(const std::string &path) override {
        return ::DeleteFileW(system_path(path).c_str()) ? std::error_code() : last_error();
    }

    // Written through: the new name is on the disk when the call returns.
    std::error_code replace(const std::string &from, const std::string &to) override {
        return ::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? std::error_code()
                   : last_error();
    }

    std::error_code copy_permissions(const File &, File &) override { return {}; }

    // No access is asked for: reading the facts needs none, and a file that
    // is open for writing elsewhere still answers. Backup semantics let a
    // folder open too; 'd:' is the current folder of D:. Looked at as itself,
    // a file also says the room it takes on its volume (its allocation, in
    // whole clusters).
    ErrorOr<FileFacts> look(const std::string &path, Follow follow) override {
        const DWORD flags = follow == Follow::links
                                ? FILE_FLAG_BACKUP_SEMANTICS
                                : FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
        HANDLE handle = create_handle(system_path(path), 0, SHARE_ALL, OPEN_EXISTING, flags);
        if (handle == INVALID_HANDLE_VALUE)
            return last_error();
        BY_HANDLE_FILE_INFORMATION info;
        FILE_STANDARD_INFO standard;
        const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
        bool known = false;
        if (follow == Follow::links)
            known = ::GetFileInformationByHandle(handle, &info) != 0;
        else
            known = disk && ::GetFileInformationByHandle(handle, &info) &&
                    ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                                   sizeof standard);
        const std::error_code error = known ? std::error_code() : last_error();
        ::CloseHandle(handle);
        if (!known)
            return disk ? error : make_error_code(FileError::not_regular);
        FileFacts facts = facts_of(info, disk);
        if (follow == Follow::no_link)
            facts.allocated = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
        return facts;
    }

    ErrorOr<std::unique_ptr<Folder>> open_folder(const std::string &path) override {
        std::wstring folder = folder_path(path);
        if (folder.empty())
            return make_error_code(std::errc::no_such_file_or_directory);
        return std::unique_ptr<Folder>(new WindowsFolder(folder));
    }

    // A folder is the root of its volume when the volume's path is the folder
    // itself: a drive's root, or a folder a volume is mounted in.
    FolderKind folder_kind(const std::string &path) override {
        const std::wstring folder = folder_path(path);
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return FolderKind::missing;
        const std::optional<std::wstring> volume = volume_path(folder);
        if (!volume)
            return FolderKind::within_volume;
        return ::CompareStringOrdinal(volume->c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL
                   ? FolderKind::volume_root
                   : FolderKind::within_volume;
    }

    // The volume's path that Windows gives for the folder: a drive's root, or
    // the folder a volume is mounted in. No drive is the root of the whole
    // tree.
    ErrorOr<VolumeRoot> volume_root(const std::string &path) override {
        if (folder_kind(path) == FolderKind::missing)
            return make_error_code(std::errc::not_a_directory);
        const std::optional<std::wstring> volume = volume_path(folder_path(path));
        if (!volume)
            return last_error();
        return VolumeRoot{utf8_from_wide(*volume), false};
    }

    // A floppy or a USB stick, whose medium the user is asked to swap, is on
    // a drive Windows calls removable.
    DriveKind drive_kind(const std::string &path) override {
        std::optional<std::wstring> volume = volume_path(folder_path(path));
        if (!volume)
            return DriveKind::fixed;
        // The drive's own name, 'A:\' (or a folder on it), as GetDriveTypeW
        // takes it: '\\?\A:\' and '\\.\A:\' name the same drive.
        if ((starts_with(*volume, L"\\\\?\\") || starts_with(*volume, L"\\\\.\\")) &&
            volume->size() >= 6 && (*volume)[5] == L':')
            volume->erase(0, 4);
        return ::GetDriveTypeW(volume->c_str()) == DRIVE_REMOVABLE ? DriveKind::removable
                                                                   : DriveKind::fixed;
    }

    // A volume cannot be flushed without an administrator's rights.
    bool flushes_volumes() const override { return false; }

    // The file written there, `file_on_it`, is flushed in the volume's place.
    std::error_code flush_volume(const std::string &, const std::string &file_on_it) override {
        if (file_on_it.empty())
            return {};
        HANDLE handle = create_handle(system_path(file_on_it), GENERIC_WRITE, SHARE_ALL,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (handle == INVALID_HANDLE_VALUE)
            return last_error();
        const std::error_code flushed =
            ::FlushFileBuffers(handle) ? std::error_code() : last_error();
        const std::error_code closed = ::CloseHandle(handle) ? std::error_code() : last_error();
        return flushed ? flushed : closed;
    }

    // Both forms are the full path, as Windows reads the name when it creates
    // the file.
    std::string resolve(const std::string &path, PathForm) override {
        const std::wstring full = full_path(wide_from_utf8(path));
        return full.empty() ? path : utf8_from_wide(full);
    }

    ErrorOr<std::unique_ptr<Listing>> list(const std::string &folder) override {
        std::wstring pattern = system_path(folder);
        if (pattern.empty())
            return make_error_code(std::errc::no_such_file_or_directory);
        if (pattern.back() != L'\\')
            pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW entry;
        HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE)
            return last_error();
        return std::unique_ptr<Listing>(new WindowsListing(find, entry));
    }

    std::optional<FileFacts> standard_stream_facts(int stream) override {
        if (stream < 0 || stream > 2)
            return std::nullopt;
        return stream_file(stream);
    }

    void silence_standard_stream(int stream) override {
        const int null = ::_open("NUL", _O_WRONLY);
        if (null >= 0 && null != stream) {
            ::_dup2(null, stream);
            ::_close(null);
        }
    }
};

} // namespace

Host &system_host() {
    static WindowsHost host;
    return host;
}

// Windows hands a process its standard handles apart from the files it opens,
// and has no signal for the file-size limit. What it has is a message box for
// a drive with no disk in it: that must be a failed call instead, since the
// program asks for the disk itself.
void prepare_process() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}
