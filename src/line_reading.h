// The default reading: a drawing's definitions block as text lines, in the
// layout a vector editor saves, one piece per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "element_tree.h"
#include "input_file.h"

// Removes the line's leading spaces in place (spaces only; a tab stays).
void ClearText(std::string_view& line);

// What of a line's bytes the reader of the lines needs: all of them, or, of
// a line longer than DefsLines::kHeld, only its length and its last two
// bytes (Tail), and with them a digest of the bytes between its second and
// its last one, so that an element's name and its closing line can be told
// equal (Digest).
enum class Hold { Whole, Tail, Digest };

// Two polynomial hashes of a text, with bases chosen at random for the run,
// so that no drawing can make two texts share them but by a chance of 2^-60.
struct LineDigest {
    std::uint64_t a = 0, b = 0;
    bool operator==(const LineDigest& other) const { return a == other.a && b == other.b; }
};

// One defs line, trimmed with ClearText.
struct DefsLine {
    std::string_view text;  // the whole line; else its first kHeld bytes
    bool whole = true;
    std::uint64_t size = 0;
    char last = '\0', beforeLast = '\0';  // where size is 1 or more, 2 or more
    LineDigest inner;                     // of bytes 2 to size - 1, where asked and not whole
    bool digested = false;
};

// The defs lines of a file, read one at a time and trimmed with ClearText:
// none before the line "<defs", each one through "</defs>", and the leftover
// of a failed read, as std::getline leaves it: empty, or the last line again
// once the end was met. A line is a view into the file's block where it fits
// in one, else gathered in a string of its own, of at most kHeld bytes where
// the whole line is not asked for; lines from CR LF files carry no trailing CR.
class DefsLines {
public:
    static constexpr std::size_t kHeld = 64 * 1024;

    // Reads up to the first defs line, if there is one.
    explicit DefsLines(InputFile& file);

    // Whether the file has no defs line at all; asked before the first Next.
    bool Empty() const { return !firstReady_; }

    // The next defs line, valid until the next call; false after the last.
    bool Next(DefsLine& line, Hold hold = Hold::Whole);
    bool Next(std::string_view& line);

private:
    bool Read(Hold hold);
    bool ReadLine(Hold hold);
    bool GatherLine(Hold hold, bool withoutLeadingSpaces, std::size_t keep);
    bool Refill();

    InputFile& file_;
    std::unique_ptr<char[]> buffer_;  // InputFile::kReadSize bytes, never zeroed
    std::string_view block_;          // what is left of the current block
    std::string carry_;               // a line that runs over the end of a block
    bool atEnd_ = false;
    DefsLine raw_;
    DefsLine line_;
    bool collecting_ = false;
    bool done_ = false;
    bool firstReady_ = false;
};

// The gradients of a definitions block as the lines they are made of: for
// each direct child of the block that counts as a gradient, its lines from
// its first through its closing one, each ended by a line feed. The other
// elements are read past without being held, so that memory stays within
// the gradients' lines and a few lines' worth whatever the block holds.
struct LineGradients {
    // Whether the file has a line "<defs" before its end or a line "</defs>".
    bool blockFound = false;
    std::string lines;
    // Where each gradient's lines start in lines, and where they end.
    std::vector<std::size_t> starts;
    // The color value text the block passes on to them (PassedOnColour).
    std::string inheritedColour;

    std::size_t Count() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view LinesOf(std::size_t gradient) const {
        return std::string_view(lines).substr(starts[gradient], starts[gradient + 1] - starts[gradient]);
    }
};

LineGradients ScanLineGradients(InputFile& file, const GradientKinds& kinds);

// The element that the lines make, built by the element tree's rules.
c_xml ElementOfLines(std::string_view lines);

// Reads the definitions block: the gradients that count, built as the root's
// children.
GradientsRead ReadLineGradients(InputFile& file, const GradientKinds& kinds);
