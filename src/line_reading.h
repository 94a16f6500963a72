// The default reading: a drawing's definitions block as text lines, in the
// layout a vector editor saves, one piece per line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "element_tree.h"
#include "platform.h"

// Removes the line's leading spaces in place (spaces only; a tab stays).
void ClearText(std::string_view& line);

// The defs lines of a file, read one at a time and trimmed with ClearText:
// none before the line "<defs", each one through "</defs>", and the leftover
// of a failed read, as std::getline leaves it: empty, or the last line again
// once the end was met. A line is a view into the file's block where it fits
// in one, else gathered in a string of its own; lines from CR LF files carry
// no trailing CR.
class DefsLines {
public:
    // Reads up to the first defs line, if there is one.
    explicit DefsLines(InputFile& file);

    // Whether the file has no defs line at all; asked before the first Next.
    bool Empty() const { return !firstReady_; }

    // The next defs line, valid until the next call; false after the last.
    bool Next(std::string_view& line);

private:
    bool Read();
    bool ReadLine(std::string_view& line);
    bool ReadLineStart(std::string_view& start, std::size_t keep);
    bool GatherLine(std::string_view& line, bool withoutLeadingSpaces, std::size_t keep);
    bool Refill();

    InputFile& file_;
    std::unique_ptr<char[]> buffer_;  // InputFile::kReadSize bytes, never zeroed
    std::string_view block_;          // what is left of the current block
    std::string carry_;               // a line that runs over the end of a block
    bool atEnd_ = false;
    std::string_view raw_;
    std::string_view line_;
    bool collecting_ = false;
    bool done_ = false;
    bool firstReady_ = false;
};

// Reads the definitions block and builds its tree, keeping the root's
// children that count as gradients. blockFound is false when the file has no
// line "<defs" before its end or a line "</defs>".
GradientsRead ReadLineGradients(InputFile& file, const GradientKinds& kinds);
