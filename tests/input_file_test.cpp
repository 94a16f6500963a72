/*
 * Checks that InputFile gives a file's content, byte for byte when plain and decompressed when
 * gzip, and tells of damage beside the data it could still read. The tests write their files into
 * a ScratchFolder, open them and read until ReadBytes returns 0. Gzip makes compressed input in
 * memory with zlib, and ReadAll boils a file down to the text read and its damage for the table of
 * cases.
 */
#include "input_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "test_support.h"

namespace {

TEST(InputFile, OnlyReadableFilesOpen) {
    ScratchFolder folder;
    // One object takes all four calls, so the last also shows that a failed Open does not stop a
    // later one.
    InputFile file;
    EXPECT_FALSE(file.Open(folder.Path().string().c_str()));
    EXPECT_FALSE(file.Open((folder.Path() / "missing").string().c_str()));
    EXPECT_FALSE(file.Open(""));
    EXPECT_TRUE(file.Open(folder.Write("a.svg", "x").c_str()));
}

TEST(InputFile, ReadsBytesAsTheyAre) {
    ScratchFolder folder;
    InputFile file;
    ASSERT_TRUE(file.Open(folder.Write("empty.svg", "").c_str()));
    char byte = 'x';
    EXPECT_EQ(file.ReadBytes(&byte, 1), 0u);
    // Over two reads long, with line ends and blanks, which stay as they are.
    std::string content = "  <defs\r\n";
    while (content.size() < 2 * InputFile::kReadSize + 5) content += "a b\r\n\n" + std::to_string(content.size());
    ASSERT_TRUE(file.Open(folder.Write("a.svg", content).c_str()));
    // Ten bytes of room beyond the content keep the last request above zero, so a 0 from ReadBytes
    // means the end of the file, and surplus bytes would show as a wrong size.
    std::string read(content.size() + 10, '\0');
    std::size_t got = 0, n = 0;
    // A piece at a time, of other sizes than the file's.
    while ((n = file.ReadBytes(read.data() + got, std::min<std::size_t>(100003, read.size() - got))) > 0) got += n;
    read.resize(got);
    EXPECT_TRUE(read == content);
}

// The text as gzip writes it, with a file name in the header where given.
std::string Gzip(const std::string& text, const char* name = nullptr) {
    z_stream stream{};
    // 15 is zlib's largest window, and adding 16 asks for a gzip wrapper instead of a zlib one.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header header{};
    // zlib keeps pointers to the header and its name, so both must live until deflate has written
    // them.
    std::string headerName = name != nullptr ? name : "";
    header.name = reinterpret_cast<Bytef*>(headerName.data());
    if (name != nullptr) deflateSetHeader(&stream, &header);
    // The single deflate call returns Z_STREAM_END only if everything fits, so the buffer is sized
    // for the worst case, after the header is set.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// All the file gives, and what is wrong with it; whether it was compressed.
std::pair<std::string, std::string> ReadAll(const std::string& path, bool* compressed = nullptr) {
    InputFile file;
    EXPECT_TRUE(file.Open(path.c_str()));
    std::string read;
    std::string buffer(InputFile::kReadSize, '\0');
    while (std::size_t n = file.ReadBytes(buffer.data(), buffer.size())) read.append(buffer, 0, n);
    if (compressed != nullptr) *compressed = file.Compressed();
    // Asked only after the last read, since a wrong check comes after the data it covers.
    return {read, file.Damage()};
}

TEST(InputFile, CompressedFilesReadAsTheDrawingTheyHold) {
    ScratchFolder folder;
    std::string text = "<svg>\n<defs\n</defs>\n";
    while (text.size() < 3 * InputFile::kReadSize) text += "<g id=\"" + std::to_string(text.size()) + "\"/>\n";
    const std::string whole = Gzip(text);
    std::string badCheck = whole;
    // The gzip trailer is four bytes of CRC, then four of length, so size - 6 is the third CRC
    // byte.
    badCheck[badCheck.size() - 6] ^= 1;  // in the CRC of the data
    struct Case {
        const char* label;
        std::string name;
        std::string bytes;
        std::string read;
        std::string damage;
    };
    const Case cases[] = {
        {"gzip", "a.svg", whole, text, ""},
        {"a file name in the header", "b.svgz", Gzip(text, "drawing.svg"), text, ""},
        {"members one after another", "c.svgz", Gzip("first ") + Gzip("second"), "first second", ""},
        {"a damaged check: the data, then the damage", "d.svgz", badCheck, text, "incorrect data check"},
        {"cut short", "e.svgz", whole.substr(0, whole.size() / 2), "", "it ends too early"},
        {"no gzip after a member", "f.svgz", Gzip("first") + "rest", "first", "incorrect header check"},
        {"zeros padding the file out", "i.svgz", Gzip("first ") + std::string(3000, '\0'), "first ", ""},
        {"zeros between members", "j.svgz", Gzip("first ") + std::string(9, '\0') + Gzip("second"), "first second", ""},
        {"no gzip after zeros", "k.svgz", Gzip("first") + std::string(9, '\0') + "rest", "first",
         "incorrect header check"},
        {"by the bytes, not the name", "g.svgz", text, text, ""},
    };
    for (const Case& c : cases) {
        bool compressed = false;
        auto [read, damage] = ReadAll(folder.Write(c.name, c.bytes), &compressed);
        // A case with damage and no expected text leaves the text unchecked, as how much comes
        // before a cut depends on the decompressor.
        if (c.damage.empty() || !c.read.empty()) {
            EXPECT_TRUE(read == c.read) << c.label;
        }
        EXPECT_EQ(damage, c.damage) << c.label;
        // Only the case that stores the plain text has bytes equal to it.
        EXPECT_EQ(compressed, c.bytes != text) << c.label;
    }
    // Cut short: what came before the cut is given first.
    auto [read, damage] = ReadAll(folder.Write("h.svgz", whole.substr(0, whole.size() / 2)));
    EXPECT_TRUE(text.compare(0, read.size(), read) == 0);
    // An empty result would pass as a beginning of the text, so it is ruled out here.
    EXPECT_FALSE(read.empty());
}

}  // namespace
