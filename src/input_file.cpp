// InputFile: a drawing's bytes as they are, or decompressed where they are
// gzip's, read through the platform's file calls.
#include "input_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

#include "platform.h"

// zlib's state for a compressed file, and the compressed bytes read.
struct InputFile::Inflater {
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&stream); }

    explicit Inflater(std::size_t inputSize) : input(new char[inputSize]) {}

    z_stream stream{};
    std::unique_ptr<char[]> input;  // at least kReadSize bytes
    bool memberEnded = false;       // what follows must be another member, or nothing
    // Damage found after the bytes given by the last read: told at the next.
    std::string damage;
};

InputFile::InputFile() = default;

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
    Close();
    const bool standardInput = std::string_view(path) == "-";
    fd_ = standardInput ? os::OpenStandardInput() : os::OpenForReading(path);
    repeatable_ = fd_ >= 0 && !standardInput && !os::IsPipe(fd_);
    return fd_ >= 0;
}

void InputFile::KeepWhatIsRead(std::size_t most) {
    keeping_ = true;
    keepMost_ = most;
}

bool InputFile::ReadAgain() {
    if (!keeping_) return false;
    std::unique_ptr<char[]> scratch(new char[kReadSize]);
    while (ReadBytes(scratch.get(), kReadSize) > 0) {}
    if (overflowed_ || cut_ || !damage_.empty() || !readError_.empty()) return false;
    keeping_ = false;
    keptAt_ = 0;
    return true;
}

void InputFile::Close() {
    if (fd_ >= 0) os::CloseFile(fd_);
    fd_ = -1;
    repeatable_ = false;
    readAny_ = false;
    std::string().swap(kept_);
    keeping_ = overflowed_ = false;
    keptAt_.reset();
    inflater_.reset();
    damage_.clear();
    readError_.clear();
    given_ = 0;
    limit_ = static_cast<std::uint64_t>(-1);
    cut_ = false;
}

std::size_t InputFile::ReadBytes(char* data, std::size_t size) {
    if (keptAt_) {
        const std::size_t given = std::min(size, kept_.size() - *keptAt_);
        std::memcpy(data, kept_.data() + *keptAt_, given);
        *keptAt_ += given;
        return given;
    }
    if (fd_ < 0 || !damage_.empty() || !readError_.empty() || cut_) return 0;
    if (given_ >= limit_) {
        cut_ = true;
        return 0;
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_ - given_));
    const std::size_t done = inflater_ ? Inflate(data, size) : ReadPlain(data, size);
    given_ += done;
    if (keeping_ && !overflowed_) {
        overflowed_ = kept_.size() + done > keepMost_;
        if (overflowed_) {
            std::string().swap(kept_);
        } else {
            kept_.append(data, done);
        }
    }
    return done;
}

void InputFile::VerifyToEnd() {
    if (!inflater_) return;
    std::unique_ptr<char[]> scratch(new char[kReadSize]);
    while (ReadBytes(scratch.get(), kReadSize) > 0) {}
}

// The first bytes of the file tell whether it is compressed: then they are
// the decompression's first input (gzip's header or zlib's: 15 + 32).
std::size_t InputFile::ReadPlain(char* data, std::size_t size) {
    std::size_t done = 0;
    for (long n = 1; done < size && n > 0; done += n > 0 ? static_cast<std::size_t>(n) : 0) {
        n = os::ReadSome(fd_, data + done, size - done);
        if (n < 0) readError_ = std::generic_category().message(errno);
    }
    const bool first = !readAny_;
    readAny_ = true;
    if (!first || done < 2 || data[0] != '\x1f' || data[1] != '\x8b') return done;
    auto inflater = std::make_unique<Inflater>(std::max(done, kReadSize));
    if (inflateInit2(&inflater->stream, 15 + 32) != Z_OK) throw std::bad_alloc();
    std::memcpy(inflater->input.get(), data, done);
    inflater->stream.next_in = reinterpret_cast<Bytef*>(inflater->input.get());
    inflater->stream.avail_in = static_cast<uInt>(done);
    inflater_ = std::move(inflater);
    return Inflate(data, size);
}

// Decompresses into data until it is full, reading the file as the stream
// asks for it. Damage met after some bytes came out is told at the next read.
std::size_t InputFile::Inflate(char* data, std::size_t size) {
    if (!inflater_->damage.empty()) {
        damage_ = inflater_->damage;
        return 0;
    }
    z_stream& stream = inflater_->stream;
    std::size_t done = 0;
    while (done < size) {
        if (stream.avail_in == 0) {
            long n = os::ReadSome(fd_, inflater_->input.get(), kReadSize);
            if (n < 0) {
                readError_ = std::generic_category().message(errno);
                break;
            }
            if (n == 0) {
                // The end of the file: whole only right after a member's end.
                if (!inflater_->memberEnded) inflater_->damage = "it ends too early";
                break;
            }
            stream.next_in = reinterpret_cast<Bytef*>(inflater_->input.get());
            stream.avail_in = static_cast<uInt>(n);
        }
        if (inflater_->memberEnded) {
            // Zero bytes after a member only pad the file out (to a block's
            // end, say), as gzip takes them.
            while (stream.avail_in > 0 && *stream.next_in == 0) {
                ++stream.next_in;
                --stream.avail_in;
            }
            if (stream.avail_in == 0) continue;
            inflateReset(&stream);
            inflater_->memberEnded = false;
        }
        const std::size_t room = std::min<std::size_t>(size - done, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(data + done);
        stream.avail_out = static_cast<uInt>(room);
        int result = inflate(&stream, Z_NO_FLUSH);
        done += room - stream.avail_out;
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        if (result == Z_STREAM_END) {
            inflater_->memberEnded = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            inflater_->damage = stream.msg != nullptr ? stream.msg : "it cannot be decompressed";
            break;
        }
    }
    if (done == 0) damage_ = inflater_->damage;
    return done;
}
