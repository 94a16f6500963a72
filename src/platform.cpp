// The portable parts of the platform layer.
#include "platform.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform_internal.h"

std::string FolderPrefix(std::string folder) {
    if (!folder.empty() && !os::IsSeparator(folder.back())) folder += os::kSeparator;
    return folder;
}

std::string FolderPartOf(const char* path) {
    if (path == nullptr) return {};
    std::string prefix = path;
    std::size_t cut = prefix.size();
    while (cut > 0 && !os::IsSeparator(prefix[cut - 1])) --cut;
    prefix.resize(cut);
    return prefix;
}

// zlib's state for a compressed file, and the compressed bytes read.
struct InputFile::Inflater {
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&stream); }

    z_stream stream{};
    std::unique_ptr<char[]> input{new char[kReadSize]};
    bool memberEnded = false;  // what follows must be another member, or nothing
    // Damage found after the bytes given by the last read: told at the next.
    std::string damage;
};

InputFile::InputFile() = default;

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
    Close();
    fd_ = os::OpenForReading(path);
    readAny_ = false;
    return fd_ >= 0;
}

void InputFile::Close() {
    if (fd_ >= 0) os::CloseFile(fd_);
    fd_ = -1;
    inflater_.reset();
    damage_.clear();
}

// One buffer for every read of the file, allocated at the first, whose
// first bytes tell whether the file is compressed.
bool InputFile::ReadBlock(std::string_view& block) {
    block = {};
    if (fd_ < 0 || !damage_.empty()) return false;
    if (inflater_ && !inflater_->damage.empty()) {
        damage_ = inflater_->damage;
        return false;
    }
    if (inflater_) return Inflate(block);
    if (!buffer_) buffer_.reset(new char[kReadSize]);
    long n = os::ReadSome(fd_, buffer_.get(), kReadSize);
    if (n <= 0) return false;
    const auto size = static_cast<std::size_t>(n);
    const bool first = !readAny_;
    readAny_ = true;
    if (first && size >= 2 && buffer_[0] == '\x1f' && buffer_[1] == '\x8b') {
        return StartInflating(size) && Inflate(block);
    }
    block = std::string_view(buffer_.get(), size);
    return true;
}

// gzip's header or zlib's (15 + 32), the bytes read so far its first input.
bool InputFile::StartInflating(std::size_t firstBytes) {
    auto inflater = std::make_unique<Inflater>();
    if (inflateInit2(&inflater->stream, 15 + 32) != Z_OK) throw std::bad_alloc();
    std::memcpy(inflater->input.get(), buffer_.get(), firstBytes);
    inflater->stream.next_in = reinterpret_cast<Bytef*>(inflater->input.get());
    inflater->stream.avail_in = static_cast<uInt>(firstBytes);
    inflater_ = std::move(inflater);
    return true;
}

// Decompresses into the buffer until it holds something, reading the file
// as the stream asks for it. Damage met after some bytes came out is told
// at the next read: a reading that has what it needs by then never meets it.
bool InputFile::Inflate(std::string_view& block) {
    z_stream& stream = inflater_->stream;
    stream.next_out = reinterpret_cast<Bytef*>(buffer_.get());
    stream.avail_out = static_cast<uInt>(kReadSize);
    while (stream.avail_out == kReadSize) {
        if (stream.avail_in == 0) {
            long n = os::ReadSome(fd_, inflater_->input.get(), kReadSize);
            if (n <= 0) {
                // The end of the file: whole only right after a member's end.
                if (!inflater_->memberEnded) inflater_->damage = n < 0 ? "it cannot be read" : "it ends too early";
                break;
            }
            stream.next_in = reinterpret_cast<Bytef*>(inflater_->input.get());
            stream.avail_in = static_cast<uInt>(n);
        }
        if (inflater_->memberEnded) {
            inflateReset(&stream);
            inflater_->memberEnded = false;
        }
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        if (result == Z_STREAM_END) {
            inflater_->memberEnded = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            inflater_->damage = stream.msg != nullptr ? stream.msg : "it cannot be decompressed";
            break;
        }
    }
    block = std::string_view(buffer_.get(), kReadSize - stream.avail_out);
    if (!block.empty()) return true;
    damage_ = inflater_->damage;
    return false;
}

bool os::WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        long n = WriteSome(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool os::ReadsExactly(int fd, std::string_view text) {
    // One byte more than the text, so that a longer file shows.
    std::string held(text.size() + 1, '\0');
    std::size_t size = 0;
    long n = 0;
    while (size < held.size() && (n = ReadSome(fd, held.data() + size, held.size() - size)) > 0) {
        size += static_cast<std::size_t>(n);
    }
    return n >= 0 && size == text.size() && held.compare(0, size, text) == 0;
}
