// A drawing's file read in blocks, decompressed where it is compressed: the
// same on every platform, over the platform's file calls (platform.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A file read as it is, or, when its first bytes are those of a gzip stream
// (1F 8B), decompressed, whatever its name, in bounded memory, members that
// follow one another read as one.
class InputFile {
public:
    // How much a reader takes at a time.
    static constexpr std::size_t kReadSize = 256 * 1024;

    InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when the path cannot be opened and read as a file (a directory
    // included). "-" is standard input.
    bool Open(const char* path);
    // Whether the file can be opened again by its path and read anew: not
    // standard input, nor a pipe.
    bool Repeatable() const { return repeatable_; }
    // From now on, what the reads give is kept too, up to most bytes, so
    // that a file that cannot be read anew can be read again from the start
    // (ReadAgain).
    void KeepWhatIsRead(std::size_t most);
    // Reads on to the end (kept), then gives what was kept from its start:
    // false, with nothing given, where the file could not be kept whole (too
    // large, damaged, a read error, or nothing was kept).
    bool ReadAgain();
    // The next bytes, straight into data: how many, size of them unless the
    // file ends, fails, holds a damaged compressed stream or reaches the
    // limit before; as many reads as it takes, as a pipe gives no more than
    // it holds at a time. Throws std::bad_alloc when the decompression runs
    // out of memory.
    std::size_t ReadBytes(char* data, std::size_t size);
    // A compressed file read on to its end, so that its check and length are
    // verified: deflate decodes damage into other bytes without a word, and
    // only the check at the end tells. A plain file is left as it is.
    void VerifyToEnd();
    // Where the reads so far met a compressed stream damaged or cut short:
    // what is wrong; empty otherwise. Damage found after bytes a read gave
    // is told at the next read.
    const std::string& Damage() const { return damage_; }
    // Where a read failed (an I/O error): why; empty otherwise. A failed read
    // is no end of the file.
    const std::string& ReadError() const { return readError_; }
    // Whether the reads so far met a compressed stream.
    bool Compressed() const { return inflater_ != nullptr; }
    // No more than this many bytes are given from now on; Cut() tells
    // whether the limit stopped the reads.
    void Limit(std::uint64_t bytes) { limit_ = bytes; }
    bool Cut() const { return cut_; }
    void Close();

private:
    struct Inflater;
    std::size_t ReadPlain(char* data, std::size_t size);
    std::size_t Inflate(char* data, std::size_t size);

    int fd_ = -1;
    bool repeatable_ = false;
    bool readAny_ = false;
    // What the reads gave, where kept; and where reading it again stands.
    std::string kept_;
    std::size_t keepMost_ = 0;
    bool keeping_ = false, overflowed_ = false;
    std::optional<std::size_t> keptAt_;
    std::unique_ptr<Inflater> inflater_;
    std::string damage_;
    std::string readError_;
    std::uint64_t given_ = 0;
    std::uint64_t limit_ = static_cast<std::uint64_t>(-1);
    bool cut_ = false;
};
