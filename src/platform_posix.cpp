// The platform layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform.h"

namespace {

int CreateExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// The replacement keeps the permissions of the file it replaces.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    tempPath = target.substr(0, target.find_last_of('/') + 1) + ".tintaro-XXXXXX";
    int fd = mkostemp(&tempPath[0], O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && stat(target.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
    return fd;
}

// Writes and closes fd; on any failure the file at path is removed again.
bool FillOrRemove(int fd, const std::string& path, const std::string& text) {
    bool written = os::WriteAll(fd, text);
    bool closed = close(fd) == 0;
    if (written && closed) return true;
    unlink(path.c_str());
    return false;
}

}  // namespace

// Reads one key from the controlling terminal with echo, line mode and signal
// keys off (like _getch, Ctrl-C is just a key), restoring the settings after.
void os::WaitForConsoleKey() {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (tcgetattr(tty, &saved) == 0) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(tty, TCSANOW, &raw) == 0) {
            char key = 0;
            while (read(tty, &key, 1) < 0 && errno == EINTR) {}
            tcsetattr(tty, TCSANOW, &saved);
        }
    }
    close(tty);
}

// Opening without blocking keeps a FIFO that has no writer from hanging the
// program; a directory opens on POSIX but is no file to read.
int os::OpenForReading(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long os::ReadSome(int fd, char* data, std::size_t size) {
    ssize_t n;
    do {
        n = read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long os::WriteSome(int fd, const char* data, std::size_t size) {
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void os::CloseFile(int fd) { close(fd); }

bool os::IsSeparator(char c) { return c == '/'; }

bool WriteFileReplacing(const std::string& path, const std::string& text) {
    int fd = CreateExclusive(path);
    if (fd >= 0) return FillOrRemove(fd, path, text);
    if (errno != EEXIST) return false;
    std::string tempPath;
    fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) return false;
    if (!FillOrRemove(fd, tempPath, text)) return false;
    if (rename(tempPath.c_str(), path.c_str()) == 0) return true;
    unlink(tempPath.c_str());
    return false;
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string os::TypedTextAsUtf8(std::string typed) { return typed; }
