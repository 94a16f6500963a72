// Preloaded into the program by a test: opening a file without a name
// (O_TMPFILE) fails as it does where the file system has no such files, so
// that the program writes through a named temporary instead.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode that follows the flags where they create a file.
mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || Unnamed(flags) ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

using OpenAt = int (*)(int, const char*, int, ...);
using Open = int (*)(const char*, int, ...);

int RefusedOrOpenedAt(const char* name, int folder, const char* path, int flags, mode_t mode) {
    if (Unnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Next<OpenAt>(name)(folder, path, flags, mode);
}

int RefusedOrOpened(const char* name, const char* path, int flags, mode_t mode) {
    if (Unnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Next<Open>(name)(path, flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return RefusedOrOpenedAt("openat", folder, path, flags, mode);
}

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return RefusedOrOpened("open", path, flags, mode);
}

// The same calls under their large-file names.
extern "C" int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
