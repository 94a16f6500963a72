// The platform layer on POSIX systems: files opened and read, files written
// whole (OutputFolder), and the sweep of the temporaries that runs before
// left behind.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "platform_internal.h"
#include "temporaries.h"

namespace {

// What a file written into the folder is made as: its mode under the umask,
// its owner and its group (the folder's where the folder hands it down).
struct NewFiles {
    mode_t mode = 0666;
    uid_t owner = 0;
    gid_t group = 0;
};

// The folder as its writes share it, from any writer thread.
struct Folder {
    int fd = -1;                               // open for the *at calls
    NewFiles made;                             // what a new file in it is made as
    std::atomic<bool> lastReplaced{false};     // whether the last target written was there already
    std::atomic<bool> linkByDescriptor{true};  // until the kernel refuses it (LinkInto)
};

// The link that gives an unnamed file's content a name: by the descriptor
// itself where the kernel allows it (it may ask for a capability), else
// through /proc.
bool LinkInto(int fd, Folder& folder, const char* name) {
    if (folder.linkByDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder.fd, name, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
        folder.linkByDescriptor.store(false, std::memory_order_relaxed);
    }
    constexpr std::string_view kSelf = "/proc/self/fd/";
    char self[32];
    std::memcpy(self, kSelf.data(), kSelf.size());
    *std::to_chars(self + kSelf.size(), self + sizeof self - 1, fd).ptr = '\0';
    return linkat(AT_FDCWD, self, folder.fd, name, AT_SYMLINK_FOLLOW) == 0;
}

// A temporary's name: the prefix and this many of these letters.
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetters = 6;
static_assert(os::kTemporaryPrefix.size() + kTemporaryLetters < os::kTemporaryNameRoom, "room for a temporary name");

// A name no other file in the folder is likely to have; the exclusive create
// decides. The process id is a constant of the process, read once.
std::string TemporaryName(unsigned attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    static const pid_t pid = getpid();
    std::uint64_t value = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(pid) << 32) ^
                          ((attempt + 1 + 100 * ThisThreadsSlot()) * 0x9E3779B97F4A7C15u);
    std::string name(os::kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i, value /= kLetters.size()) {
        name += kLetters[value % kLetters.size()];
    }
    return name;
}

bool IsTemporaryName(std::string_view name) {
    return name.size() == os::kTemporaryPrefix.size() + kTemporaryLetters &&
           name.substr(0, os::kTemporaryPrefix.size()) == os::kTemporaryPrefix &&
           name.find_first_not_of(kLetters, os::kTemporaryPrefix.size()) == std::string_view::npos;
}

// A new hidden name in the folder, made by make (a link, an exclusive
// create), which may fail only because the name is taken; the name is
// recorded for the handler before it is made, so that no signal can leave it
// behind. Empty when none could be made, errno saying why (EINTR: the
// program is ending).
template <typename Make>
std::string NewTemporary(int folder, Make make) {
    TemporaryRegistry& temporaries = ProcessTemporaries();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(attempt);
        if (!temporaries.Record(folder, name)) {
            errno = EINTR;
            return {};
        }
        bool made = make(name.c_str());
        int error = errno;
        temporaries.Made(made);
        if (made) return name;
        errno = error;
        if (error != EEXIST) return {};
    }
    return {};
}

// The folder's own clock: the time its file system gives a file made there
// now, as a file server or a process clock set apart (NFS, faketime) would
// otherwise age another copy's temporaries in flight. An unnamed file, or a
// named temporary of the program's own, removed at once. This time and the
// entries' are read by the one call, fstatat, so that a library that shifts
// times (faketime shifts fstat's) shifts both or neither.
std::optional<time_t> FolderNow(int folder) {
    constexpr mode_t kPrivate = 0600;
    struct stat made {};
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivate);
    std::string named;
    if (fd < 0) {
        named = NewTemporary(folder, [folder, &fd](const char* name) {
            fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate);
            return fd >= 0;
        });
        if (named.empty()) return std::nullopt;
    }
    bool stamped = fstatat(fd, "", &made, AT_EMPTY_PATH) == 0;
    close(fd);
    if (!named.empty()) ProcessTemporaries().RemoveMine();
    if (!stamped) return std::nullopt;
    return made.st_mtime;
}

// Whether what fstatat found under a temporary's name can only be one that a
// run of the program left: a regular file with no other link, untouched for
// a day by the folder's clock, the user's own; root's also bear the owners
// of the files it replaced. The user is a constant of the process, read once.
bool LeftByARun(const struct stat& entry, time_t folderNow) {
    static const uid_t user = geteuid();
    return S_ISREG(entry.st_mode) && entry.st_nlink == 1 && (user == 0 || entry.st_uid == user) &&
           folderNow - entry.st_mtime > os::kStaleTemporarySeconds;
}

// Removes the temporaries that runs of the program left in the folder and
// could not remove themselves (LeftByARun), so that none that another copy
// is writing goes. Each entry is removed by the name it was checked under,
// relative to the folder: unlinkat never follows a symbolic link.
void RemoveStaleTemporaries(int folder) {
    // The folder may be written but not read: then nothing is looked at.
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) close(listing);
        return;
    }
    std::vector<std::string> named;
    while (const dirent* entry = readdir(entries)) {
        if (IsTemporaryName(entry->d_name)) named.emplace_back(entry->d_name);
    }
    closedir(entries);
    if (named.empty()) return;
    const std::optional<time_t> now = FolderNow(folder);
    if (!now) return;
    for (const std::string& name : named) {
        struct stat info {};
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && LeftByARun(info, *now)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
}

// Whether the user may write the file, as the system decides it: ACLs, a
// file server and root's capabilities can all answer otherwise than the mode
// bits. Asked for every file rather than only where an ACL is (listxattr
// would cost a call too), as the call costs nothing measurable: about 1 us,
// and bench/run's 200k existing files (root, ext4) ran at 1.02 times the
// 4-thread whole-file floor without it and 1.02 with it. AT_EACCESS: the
// effective ids, the real ones here, so an older kernel is asked the same.
bool MayWrite(int folder, const char* name) { return faccessat(folder, name, W_OK, AT_EACCESS) == 0; }

// Whether the target may be replaced, with what stat found there: anything
// but a folder, except a regular file that is read-only (no write permission
// bit at all, whoever runs the program) or that the user may not write.
// errno says why not.
bool MayReplace(int folder, const char* name, const struct stat& existing) {
    if (S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(existing.st_mode)) return true;
    if ((existing.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return MayWrite(folder, name);
}

// A replaced regular file keeps its mode and, where the process may set them
// (root), its owner and group: a user's file stays the user's. An owner this
// system cannot name (in a container, say) leaves the file root's. Nothing
// is set that the new file has already; a new owner may clear the set-id
// bits, so the mode is set again after one.
bool KeepModeAndOwner(int fd, const struct stat& replaced, const NewFiles& made, mode_t mode) {
    if (!S_ISREG(replaced.st_mode)) return true;
    bool owned = false;
    if (made.owner == 0 && (replaced.st_uid != made.owner || replaced.st_gid != made.group)) {
        owned = fchown(fd, replaced.st_uid, replaced.st_gid) == 0;
    }
    if (!owned && (replaced.st_mode & 07777) == mode) return true;
    return fchmod(fd, replaced.st_mode & 07777) == 0;
}

// The content of one target, written first and published after: a file
// without a name (nothing is left of it however the program ends), or, where
// the file system has none, a hidden temporary that only this program removes.
class Content {
public:
    Content(Folder& folder, const char* target) : folder_(folder), target_(target) {}
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    ~Content() {
        if (fd_ >= 0) close(fd_);
        if (!temporary_.empty()) ProcessTemporaries().RemoveMine();
    }

    // A new name is linked in; a name that exists (or appeared since, from
    // another copy of the program) is replaced by a rename: the last to
    // finish wins. Where the last target of the folder was there already,
    // so is this one likely: it is looked at first.
    bool Write(const std::string& text) {
        fd_ = openat(folder_.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0) return WriteNamed(text);
        if (!os::WriteAll(fd_, text)) return false;
        struct stat existing {};
        bool exists = false;
        if (folder_.lastReplaced.load(std::memory_order_relaxed)) {
            exists = Look(existing);
            if (!exists && errno != ENOENT) return false;
        }
        if (!exists) {
            if (LinkInto(fd_, folder_, target_)) {
                folder_.lastReplaced.store(false, std::memory_order_relaxed);
                return Close();
            }
            if (errno != EEXIST) {
                Close();  // no way to link an unnamed file here: the named way then
                return WriteNamed(text);
            }
            if (!Look(existing)) return false;
        }
        folder_.lastReplaced.store(true, std::memory_order_relaxed);
        if (!MayReplace(folder_.fd, target_, existing) ||
            !KeepModeAndOwner(fd_, existing, folder_.made, folder_.made.mode)) {
            return false;
        }
        temporary_ = NewTemporary(folder_.fd, [this](const char* name) { return LinkInto(fd_, folder_, name); });
        return !temporary_.empty() && RenameOverTarget();
    }

private:
    // What stands at the target now, if anything.
    bool Look(struct stat& existing) { return fstatat(folder_.fd, target_, &existing, AT_SYMLINK_NOFOLLOW) == 0; }

    // Without unnamed files: what stands there is checked first, then the
    // temporary, private until it is whole, is renamed over it.
    bool WriteNamed(const std::string& text) {
        constexpr mode_t kPrivate = 0600;
        struct stat existing {};
        bool exists = Look(existing);
        if (exists ? !MayReplace(folder_.fd, target_, existing) : errno != ENOENT) return false;
        temporary_ = NewTemporary(folder_.fd, [this](const char* name) {
            fd_ = openat(folder_.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate);
            return fd_ >= 0;
        });
        if (temporary_.empty() || !os::WriteAll(fd_, text)) return false;
        bool moded = exists && S_ISREG(existing.st_mode) ? KeepModeAndOwner(fd_, existing, folder_.made, kPrivate)
                                                         : fchmod(fd_, folder_.made.mode) == 0;
        return moded && RenameOverTarget();
    }

    bool RenameOverTarget() {
        if (renameat(folder_.fd, temporary_.c_str(), folder_.fd, target_) != 0) return false;
        ProcessTemporaries().Forget();
        temporary_.clear();
        return Close();
    }

    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

    Folder& folder_;
    const char* target_;
    int fd_ = -1;
    std::string temporary_;
};

}  // namespace

void os::RemoveTemporary(int folder, const char* name) { unlinkat(folder, name, 0); }

// A millisecond's wait in poll, which a handler may call: a bare spin can
// keep the other thread from its last steps where threads take turns on one
// lock, as under Valgrind.
void os::LetOtherThreadsRun() { poll(nullptr, 0, 1); }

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

int os::OpenStandardInput() { return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); }

bool os::IsPipe(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

int os::PosixErrno(int error) { return error; }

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

// Each of the folder's writes, from whichever thread, shares its Folder;
// the sweep runs once for this object. A second OutputFolder of the same
// folder in a run (named by another path) sweeps again, which is harmless:
// the first left nothing a day old, and the run's own temporaries are
// younger.
struct OutputFolder::Place {
    Folder folder;
    int openError = 0;           // why it could not be opened
    bool staleLookedAt = false;  // by RemoveStaleTemporaries
};

// O_PATH needs no read permission: a folder that allows creating files allows this.
OutputFolder::OutputFolder(const std::string& prefix) : place_(std::make_unique<Place>()) {
    Folder& folder = place_->folder;
    std::string path = prefix.substr(0, prefix.find_last_of('/') + 1);
    folder.fd = open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    place_->openError = folder.fd < 0 ? errno : 0;
    mode_t mask = umask(0);
    umask(mask);
    folder.made.mode = 0666 & ~mask;
    folder.made.owner = geteuid();
    struct stat self {};
    bool handsDownGroup = folder.fd >= 0 && fstat(folder.fd, &self) == 0 && (self.st_mode & S_ISGID) != 0;
    folder.made.group = handsDownGroup ? self.st_gid : getegid();
}

OutputFolder::~OutputFolder() {
    if (place_->folder.fd >= 0) close(place_->folder.fd);
}

std::error_code OutputFolder::Write(const std::string& name, const std::string& text) const {
    if (place_->folder.fd < 0) return {place_->openError, std::generic_category()};
    if (name.empty() || name.find('/') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    if (name.size() > NAME_MAX) return std::make_error_code(std::errc::filename_too_long);
    Content content(place_->folder, name.c_str());
    if (content.Write(text)) return {};
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

void OutputFolder::RemoveStaleTemporaries() const {
    if (place_->folder.fd < 0 || place_->staleLookedAt) return;
    place_->staleLookedAt = true;
    ::RemoveStaleTemporaries(place_->folder.fd);
}

OutputFolder::Existing OutputFolder::Look(const std::string& name) const {
    Existing existing;
    struct stat info {};
    const int folder = place_->folder.fd;
    if (folder < 0 || fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return existing;
    existing.found = true;
    if (!S_ISREG(info.st_mode)) return existing;
    int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return existing;
    existing.text = os::ReadAll(fd);
    close(fd);
    return existing;
}

bool OutputFolder::Holds(const std::string& name, const std::string& text) const {
    const int folder = place_->folder.fd;
    int fd = folder < 0 ? -1 : openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool holds = os::ReadsExactly(fd, text);
    close(fd);
    return holds;
}
