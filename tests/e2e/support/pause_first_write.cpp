// Preloaded into the program by a test: stops the process (SIGSTOP) right
// before its first write into an output file, so that the test can act while
// that file is being made.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

// A .ggr file, a temporary of the program's, or a file without a name.
bool IsOutputFile(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const std::size_t size = static_cast<std::size_t>(length);
    return (size > 4 && std::strcmp(target + size - 4, ".ggr") == 0) || std::strstr(target, "/.tintaro-") != nullptr ||
           std::strstr(target, " (deleted)") != nullptr;
}

bool paused = false;

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (!paused && fd > 2 && IsOutputFile(fd)) {
        paused = true;
        raise(SIGSTOP);
    }
    return real(fd, data, size);
}
