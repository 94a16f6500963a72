#include "line_reading.h"

#include <algorithm>

namespace {

void DropCarriageReturn(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

}  // namespace

void ClearText(std::string_view& line) { line.remove_prefix(std::min(line.find_first_not_of(' '), line.size())); }

DefsLines::DefsLines(InputFile& file) : file_(file) { firstReady_ = Read(); }

bool DefsLines::Next(std::string_view& line) {
    if (firstReady_) {
        firstReady_ = false;
    } else if (!Read()) {
        return false;
    }
    line = line_;
    return true;
}

bool DefsLines::Read() {
    while (!done_) {
        // A failed read leaves raw_ as the stream leaves a line. Before the
        // block only a line's start can make it "<defs" or "</defs>":
        // nothing more of it is held, however long it is.
        constexpr std::size_t kLongestMarker = 7;  // "</defs>"
        bool read = collecting_ ? ReadLine(raw_) : ReadLineStart(raw_, kLongestMarker);
        line_ = raw_;
        ClearText(line_);
        collecting_ = collecting_ || line_ == "<defs";
        done_ = !read || line_ == "</defs>";
        if (collecting_) return true;
    }
    return false;
}

// One buffer for every read of the file, allocated at the first. A failed
// read reads nothing into it, so the views into it stay as they were.
bool DefsLines::Refill() {
    if (!buffer_) buffer_.reset(new char[InputFile::kReadSize]);
    const std::size_t n = file_.ReadBytes(buffer_.get(), InputFile::kReadSize);
    block_ = std::string_view(buffer_.get(), n);
    return n > 0;
}

// The common case first: the whole line is in the block.
bool DefsLines::ReadLine(std::string_view& line) {
    if (atEnd_) return false;
    std::size_t feed = block_.find('\n');
    if (feed != std::string_view::npos) {
        line = block_.substr(0, feed);
        block_.remove_prefix(feed + 1);
        DropCarriageReturn(line);
        return true;
    }
    return GatherLine(line, false, std::string::npos);
}

// Its leading spaces left out, and of the rest at most keep + 1 bytes held,
// so that a line of any length takes no memory.
bool DefsLines::ReadLineStart(std::string_view& start, std::size_t keep) {
    return !atEnd_ && GatherLine(start, true, keep + 1);
}

// The line that begins in the current block, gathered in carry_ over as many
// blocks as it takes. A failed read reads no bytes, so the previous line's
// bytes are still there when the view is left untouched.
bool DefsLines::GatherLine(std::string_view& line, bool withoutLeadingSpaces, std::size_t keep) {
    line = {};
    carry_.clear();
    bool extracted = false, inSpaces = withoutLeadingSpaces;
    for (;;) {
        if (block_.empty() && !Refill()) {
            atEnd_ = true;
            if (extracted) {
                line = carry_;
                DropCarriageReturn(line);
            }
            return extracted;
        }
        extracted = true;
        std::size_t feed = block_.find('\n');
        std::string_view piece = block_.substr(0, feed);
        block_.remove_prefix(feed == std::string_view::npos ? block_.size() : feed + 1);
        if (inSpaces) {
            ClearText(piece);
            inSpaces = piece.empty();
        }
        carry_.append(piece.substr(0, keep - std::min(carry_.size(), keep)));
        if (feed != std::string_view::npos) {
            line = carry_;
            DropCarriageReturn(line);
            return true;
        }
    }
}

GradientsRead ReadLineGradients(InputFile& file, const GradientKinds& kinds) {
    GradientsRead read;
    DefsLines defsLines(file);
    read.blockFound = !defsLines.Empty();
    // The build drops each direct child that does not count as soon as it is
    // complete: a third less memory on a large block than filtering after.
    if (read.blockFound)
        read.root = c_xml([&defsLines](std::string_view& line) { return defsLines.Next(line); }, &kinds);
    return read;
}
