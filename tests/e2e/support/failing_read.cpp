// Preloaded into the program by a test: reading the file named by
// TINTARO_FAILING_READ_PATH (as /proc/self/fd shows it) fails with EIO once
// TINTARO_FAILING_READ_AFTER bytes of it have been read through the
// descriptor, as a disk with a bad sector there does. The count is the
// descriptor's offset, so each opening of the file fails at the same byte and
// threads reading other files are left alone.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsFailingFile(int fd) {
    const char* failing = std::getenv("TINTARO_FAILING_READ_PATH");
    if (failing == nullptr || fd < 0) return false;
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    return std::strcmp(target, failing) == 0;
}

// How many of size bytes the read at fd may give: all where the file is not
// the failing one, up to the failing byte where the read would reach it, and
// none (the read fails) from that byte on.
bool Allowed(int fd, size_t& size) {
    if (!IsFailingFile(fd)) return true;
    const char* after = std::getenv("TINTARO_FAILING_READ_AFTER");
    const off_t failingAt = after != nullptr ? static_cast<off_t>(std::strtoll(after, nullptr, 10)) : 0;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at >= failingAt) return false;
    if (static_cast<off_t>(size) > failingAt - at) size = static_cast<size_t>(failingAt - at);
    return true;
}

using ReadFunction = ssize_t (*)(int, void*, size_t);

}  // namespace

extern "C" ssize_t read(int fd, void* data, size_t size) {
    static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    if (!Allowed(fd, size)) {
        errno = EIO;
        return -1;
    }
    return real(fd, data, size);
}

// The checked read that fortified builds call instead.
extern "C" ssize_t __read_chk(int fd, void* data, size_t size, size_t room) {
    if (size > room) std::abort();
    return read(fd, data, size);
}
