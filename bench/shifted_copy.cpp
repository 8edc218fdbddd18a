// The floor for a join: copies a file from byte 8 on into a fresh output, as
// fast as the host allows, the way a join copies the data of its parts (part 1
// starts with an 8-byte header, so every byte lands 8 bytes earlier than it
// was read from).
//
//   shifted_copy kernel <input> <output> [chunk-KiB]   copy_file_range, default 1 GiB a call
//   shifted_copy buffer <input> <output> [chunk-KiB]   read and write, default a 1 MiB buffer
//
// The output is created, or emptied when it exists. Exit status 0 when every
// byte past the first 8 was copied, 1 on a usage error, 2 on a failure.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t SHIFT = 8;

int fail(const char *what) {
    std::fprintf(stderr, "shifted_copy: %s: %s\n", what, std::strerror(errno));
    return 2;
}

// Copies `length` bytes from `in` at `SHIFT` to the start of `out` in the kernel.
int kernel_copy(int in, int out, off_t length, std::size_t chunk) {
    off_t from = SHIFT;
    while (length > 0) {
        std::size_t want =
            length < static_cast<off_t>(chunk) ? static_cast<std::size_t>(length) : chunk;
        ssize_t n = ::copy_file_range(in, &from, out, nullptr, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("copy_file_range");
        if (n == 0) {
            errno = EIO;
            return fail("copy_file_range: early end of input");
        }
        length -= n;
    }
    return 0;
}

// The same through a buffer of `chunk` bytes in user space.
int buffer_copy(int in, int out, off_t length, std::size_t chunk) {
    std::unique_ptr<char[]> buffer(new char[chunk]);
    if (::lseek(in, SHIFT, SEEK_SET) != SHIFT)
        return fail("lseek");
    while (length > 0) {
        std::size_t want =
            length < static_cast<off_t>(chunk) ? static_cast<std::size_t>(length) : chunk;
        ssize_t n = ::read(in, buffer.get(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("read");
        if (n == 0) {
            errno = EIO;
            return fail("read: early end of input");
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return fail("write");
            done += w;
        }
        length -= n;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: shifted_copy kernel|buffer <input> <output> [chunk-KiB]\n");
        return 1;
    }
    const std::string mode = argv[1];
    if (mode != "kernel" && mode != "buffer") {
        std::fprintf(stderr, "shifted_copy: unknown mode %s\n", argv[1]);
        return 1;
    }
    std::size_t chunk = mode == "kernel" ? std::size_t{1} << 30 : std::size_t{1} << 20;
    if (argc == 5) {
        char *end = nullptr;
        unsigned long kib = std::strtoul(argv[4], &end, 10);
        if (*end != '\0' || kib == 0 || kib > (1ul << 21)) {
            std::fprintf(stderr, "shifted_copy: bad chunk size %s\n", argv[4]);
            return 1;
        }
        chunk = static_cast<std::size_t>(kib) * 1024;
    }
    int in = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(argv[2]);
    struct stat st;
    if (::fstat(in, &st) != 0)
        return fail(argv[2]);
    if (st.st_size < SHIFT) {
        errno = EINVAL;
        return fail("input shorter than the shift");
    }
    int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        return fail(argv[3]);
    const off_t length = st.st_size - SHIFT;
    int result = mode == "kernel" ? kernel_copy(in, out, length, chunk)
                                  : buffer_copy(in, out, length, chunk);
    if (::close(out) != 0 && result == 0)
        result = fail("close");
    ::close(in);
    return result;
}
