// A fault-injecting layer for the host's system calls, linked into a test build
// of the program with -Wl,--wrap=open,--wrap=read,... so that the product code
// keeps calling the plain functions. Without DORVANE_FAULT it only passes the
// calls on.
//
// DORVANE_FAULT holds rules separated by commas:
//
//     op:file:when[:effect]
//
//   op      open (for reading), create (for writing), read, write, close,
//           sync (syncfs of the file or folder named by `file`), or writeback
//           (sync_file_range: a file handed to writeback)
//   file    the base name of the file the call is about, or * for any file
//   when    N   the Nth matching call (1 is the first)
//           @N  (read, write) the call whose bytes reach offset N of the file
//           *   every matching call
//   effect  an errno name (EIO, ENOSPC, EACCES, EFBIG, EDQUOT, EINTR); the call
//           fails with it (a close still releases the descriptor). Default EIO.
//           eof    (read) the file comes back short: the call returns 0
//           short  (read, write) the call moves half of the bytes asked for
//           log    the call goes through as asked, and is reported
//           stall  (read, write) the call waits for a signal before it goes
//                  through, so that a test can stop the run at that point
//
// While rules are set, copies in the kernel (copy_file_range) are refused as
// unsupported, so that blocks go through read and write, where the rules
// apply. Real kernel faults test the kernel copy.
//
// Each injected fault is reported on standard error as
// "fault: <op> <file> #<call> <effect>", so a test can tell that it fired.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern "C" {
int __real_open(const char *path, int flags, ...);
int __real_open64(const char *path, int flags, ...);
int __real_openat(int dir, const char *path, int flags, ...);
ssize_t __real_read(int fd, void *buffer, size_t length);
ssize_t __real_write(int fd, const void *buffer, size_t length);
int __real_close(int fd);
int __real_syncfs(int fd);
int __real_sync_file_range(int fd, off64_t offset, off64_t length, unsigned flags);
ssize_t __real_copy_file_range(int from, loff_t *from_offset, int to, loff_t *to_offset,
                               size_t length, unsigned flags);
}

namespace {

enum class Op { open, create, read, write, close, sync, writeback };
enum class When { nth, offset, every };
enum class Effect { error, eof, half, log, stall };

struct Rule {
    Op op;
    std::string file;
    When when;
    unsigned long long number; // the call number or the offset
    Effect effect;
    int error;
    std::string effect_name;
    unsigned long long calls; // matching calls seen so far
};

// What the layer knows of one open descriptor.
struct Tracked {
    bool open = false;
    std::string name;
    unsigned long long position = 0;
};

struct ErrorName {
    const char *name;
    int value;
};

const ErrorName error_names[] = {
    {"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
    {"EFBIG", EFBIG}, {"EDQUOT", EDQUOT}, {"EINTR", EINTR},
};

const char *const op_names[] = {"open", "create", "read", "write", "close", "sync", "writeback"};
constexpr int op_count = sizeof op_names / sizeof op_names[0];

std::vector<Rule> *rules = nullptr;
std::vector<Tracked> *tracked = nullptr;

[[noreturn]] void bad_rule(const std::string &text) {
    std::fprintf(stderr, "fault: bad rule '%s'\n", text.c_str());
    std::exit(125);
}

std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

Rule parse_rule(const std::string &text) {
    std::vector<std::string> f = split(text, ':');
    if (f.size() < 3 || f.size() > 4 || f[1].empty() || f[2].empty())
        bad_rule(text);
    Rule rule{};
    bool known = false;
    for (int i = 0; i < op_count; ++i)
        if (f[0] == op_names[i]) {
            rule.op = static_cast<Op>(i);
            known = true;
        }
    if (!known)
        bad_rule(text);
    rule.file = f[1];
    const std::string &when = f[2];
    char *end = nullptr;
    if (when == "*") {
        rule.when = When::every;
    } else if (when[0] == '@') {
        if (rule.op != Op::read && rule.op != Op::write)
            bad_rule(text);
        rule.when = When::offset;
        rule.number = std::strtoull(when.c_str() + 1, &end, 10);
    } else {
        rule.when = When::nth;
        rule.number = std::strtoull(when.c_str(), &end, 10);
        if (rule.number == 0)
            bad_rule(text);
    }
    if (end && *end)
        bad_rule(text);
    rule.effect_name = f.size() == 4 ? f[3] : "EIO";
    if (rule.effect_name == "eof" && rule.op == Op::read) {
        rule.effect = Effect::eof;
    } else if (rule.effect_name == "short" && (rule.op == Op::read || rule.op == Op::write)) {
        rule.effect = Effect::half;
    } else if (rule.effect_name == "stall" && (rule.op == Op::read || rule.op == Op::write)) {
        rule.effect = Effect::stall;
    } else if (rule.effect_name == "log") {
        rule.effect = Effect::log;
    } else {
        rule.effect = Effect::error;
        known = false;
        for (const ErrorName &e : error_names)
            if (rule.effect_name == e.name) {
                rule.error = e.value;
                known = true;
            }
        if (!known)
            bad_rule(text);
    }
    return rule;
}

void load_rules() {
    if (rules)
        return;
    rules = new std::vector<Rule>;
    tracked = new std::vector<Tracked>;
    const char *text = std::getenv("DORVANE_FAULT");
    if (!text || !*text)
        return;
    for (const std::string &piece : split(text, ','))
        rules->push_back(parse_rule(piece));
}

// The last component of `path`; a folder's name without its trailing slash.
std::string base_of(const char *path) {
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::string::size_type slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

Tracked *find(int fd) {
    if (fd < 0 || static_cast<std::size_t>(fd) >= tracked->size() || !(*tracked)[fd].open)
        return nullptr;
    return &(*tracked)[fd];
}

// The rule that injects a fault into this call, or null.
Rule *fault_for(Op op, const std::string &name, unsigned long long position, size_t length) {
    load_rules();
    for (Rule &rule : *rules) {
        if (rule.op != op || (rule.file != "*" && rule.file != name))
            continue;
        ++rule.calls;
        bool hit = false;
        switch (rule.when) {
        case When::nth:
            hit = rule.calls == rule.number;
            break;
        case When::every:
            hit = true;
            break;
        case When::offset:
            hit = position <= rule.number && rule.number < position + length;
            break;
        }
        if (hit) {
            std::fprintf(stderr, "fault: %s %s #%llu %s\n", op_names[static_cast<int>(op)],
                         name.c_str(), rule.calls, rule.effect_name.c_str());
            return &rule;
        }
    }
    return nullptr;
}

int opened(int fd, const char *path) {
    if (fd >= 0) {
        if (static_cast<std::size_t>(fd) >= tracked->size())
            tracked->resize(static_cast<std::size_t>(fd) + 1);
        (*tracked)[fd] = Tracked{true, base_of(path), 0};
    }
    return fd;
}

// Opens through `real` unless a rule fails this open.
template <typename RealOpen> int open_with_faults(const char *path, int flags, RealOpen real) {
    load_rules();
    bool creating = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT);
    Rule *rule = fault_for(creating ? Op::create : Op::open, base_of(path), 0, 0);
    if (rule && rule->effect == Effect::error) {
        errno = rule->error;
        return -1;
    }
    return opened(real(), path);
}

template <typename Real> ssize_t transfer_with_faults(Op op, int fd, size_t length, Real real) {
    load_rules();
    Tracked *file = find(fd);
    if (!file)
        return real(length);
    Rule *rule = fault_for(op, file->name, file->position, length);
    if (rule && rule->effect == Effect::error) {
        errno = rule->error;
        return -1;
    }
    if (rule && rule->effect == Effect::eof)
        return 0;
    if (rule && rule->effect == Effect::half && length > 1)
        length /= 2;
    if (rule && rule->effect == Effect::stall) {
        std::fflush(stderr);
        ::pause();
    }
    ssize_t n = real(length);
    if (n > 0)
        file->position += static_cast<unsigned long long>(n);
    return n;
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

} // namespace

extern "C" {

int __wrap_open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_with_faults(path, flags, [&] { return __real_open(path, flags, mode); });
}

int __wrap_open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_with_faults(path, flags, [&] { return __real_open64(path, flags, mode); });
}

int __wrap_openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_with_faults(path, flags, [&] { return __real_openat(dir, path, flags, mode); });
}

ssize_t __wrap_read(int fd, void *buffer, size_t length) {
    return transfer_with_faults(Op::read, fd, length,
                                [&](size_t n) { return __real_read(fd, buffer, n); });
}

ssize_t __wrap_write(int fd, const void *buffer, size_t length) {
    return transfer_with_faults(Op::write, fd, length,
                                [&](size_t n) { return __real_write(fd, buffer, n); });
}

int __wrap_close(int fd) {
    load_rules();
    Tracked *file = find(fd);
    std::string name = file ? file->name : std::string();
    if (file)
        file->open = false;
    int result = __real_close(fd);
    if (file) {
        Rule *rule = fault_for(Op::close, name, 0, 0);
        if (rule && rule->effect == Effect::error) {
            errno = rule->error;
            return -1;
        }
    }
    return result;
}

int __wrap_syncfs(int fd) {
    load_rules();
    Tracked *file = find(fd);
    Rule *rule = fault_for(Op::sync, file ? file->name : std::string(), 0, 0);
    if (rule && rule->effect == Effect::error) {
        errno = rule->error;
        return -1;
    }
    return __real_syncfs(fd);
}

int __wrap_sync_file_range(int fd, off64_t offset, off64_t length, unsigned flags) {
    load_rules();
    Tracked *file = find(fd);
    Rule *rule = fault_for(Op::writeback, file ? file->name : std::string(), 0, 0);
    if (rule && rule->effect == Effect::error) {
        errno = rule->error;
        return -1;
    }
    return __real_sync_file_range(fd, offset, length, flags);
}

ssize_t __wrap_copy_file_range(int from, loff_t *from_offset, int to, loff_t *to_offset,
                               size_t length, unsigned flags) {
    load_rules();
    if (!rules->empty()) {
        errno = ENOSYS;
        return -1;
    }
    return __real_copy_file_range(from, from_offset, to, to_offset, length, flags);
}

} // extern "C"
