#include "line_reading.h"

#include <algorithm>
#include <random>
#include <utility>

#include "gradient_stop.h"

namespace {

// The digests' arithmetic: modulo the prime 2^61 - 1.
constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

std::uint64_t Reduced(std::uint64_t value) { return value >= kPrime ? value - kPrime : value; }

std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return Reduced(static_cast<std::uint64_t>(product & kPrime) + static_cast<std::uint64_t>(product >> 61));
}

std::uint64_t PowMod(std::uint64_t base, std::uint64_t exponent) {
    std::uint64_t result = 1;
    for (; exponent > 0; exponent >>= 1, base = MulMod(base, base)) {
        if ((exponent & 1) != 0) result = MulMod(result, base);
    }
    return result;
}

struct DigestBases {
    std::uint64_t a, b;
};

const DigestBases& Bases() {
    static const DigestBases bases = [] {
        std::random_device device;
        std::uniform_int_distribution<std::uint64_t> pick(256, kPrime - 1);
        return DigestBases{pick(device), pick(device)};
    }();
    return bases;
}

// The digest of a text followed by the byte.
LineDigest Extended(LineDigest digest, unsigned char byte) {
    return {Reduced(MulMod(digest.a, Bases().a) + byte), Reduced(MulMod(digest.b, Bases().b) + byte)};
}

LineDigest DigestOf(std::string_view text) {
    LineDigest digest;
    for (char c : text) digest = Extended(digest, static_cast<unsigned char>(c));
    return digest;
}

// The digest of first + (the text of digest, length bytes) + last.
LineDigest Framed(unsigned char first, LineDigest digest, std::uint64_t length, unsigned char last) {
    LineDigest framed{Reduced(MulMod(first, PowMod(Bases().a, length)) + digest.a),
                      Reduced(MulMod(first, PowMod(Bases().b, length)) + digest.b)};
    return Extended(framed, last);
}

void DropCarriageReturn(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

DefsLine WholeLine(std::string_view text) {
    DefsLine line;
    line.text = text;
    line.size = text.size();
    if (!text.empty()) line.last = text.back();
    if (text.size() >= 2) line.beforeLast = text[text.size() - 2];
    return line;
}

// A line gathered piece by piece without holding more than its start: its
// length, its last bytes and, where asked, the digest of its inner bytes
// (from the third to the one before the last), two bytes behind, so that a
// final CR can still be left out.
class LineTail {
public:
    explicit LineTail(bool digested) : digested_(digested) {}

    void Add(std::string_view piece) {
        for (char c : piece) {
            if (size_++ >= 4 && digested_) inner_ = Extended(inner_, static_cast<unsigned char>(last_[1]));
            last_[0] = last_[1];
            last_[1] = last_[2];
            last_[2] = c;
        }
    }

    void Finish(DefsLine& line) {
        if (size_ > 0 && last_[2] == '\r') {
            last_[2] = last_[1];
            last_[1] = last_[0];
            --size_;
        } else if (size_ >= 4 && digested_) {
            inner_ = Extended(inner_, static_cast<unsigned char>(last_[1]));
        }
        line.size = size_;
        line.last = last_[2];
        line.beforeLast = last_[1];
        line.inner = inner_;
        line.digested = digested_;
    }

private:
    bool digested_;
    std::uint64_t size_ = 0;
    char last_[3] = {};
    LineDigest inner_;
};

bool EndsWith(const DefsLine& line, char c) { return line.size > 0 && line.last == c; }

// An element's name as the closing line must give it: the text where its
// first line was held whole, else its length and digest.
struct OpenName {
    std::string text;
    bool held = true;
    std::uint64_t size = 0;
    LineDigest digest;

    static OpenName Of(const DefsLine& first) {
        OpenName name;
        name.size = first.size > 0 ? first.size - 1 : 0;
        if (first.whole) {
            name.text = std::string(first.text.substr(std::min<std::size_t>(1, first.text.size())));
        } else {
            name.held = false;
            name.digest = Framed(static_cast<unsigned char>(first.text[1]), first.inner, first.size - 3,
                                 static_cast<unsigned char>(first.last));
        }
        return name;
    }

    // Whether the line is exactly "</" + name + ">".
    bool ClosedBy(const DefsLine& line) const {
        if (line.size != size + 3 || line.last != '>' || line.text.substr(0, 2) != "</") return false;
        if (line.whole && held) return line.text.substr(2, text.size()) == text;
        const LineDigest inner = line.whole ? DigestOf(line.text.substr(2, line.text.size() - 3)) : line.inner;
        return line.digested || line.whole ? inner == (held ? DigestOf(text) : digest) : false;
    }
};

// Goes through the block's lines by the element tree's rules, holding only
// the lines of the root's children that may count as gradients, and keeping
// those that do count (GradientKinds::Counts: a stop among their children).
class GradientScanner {
public:
    GradientScanner(DefsLines& lines, const GradientKinds& kinds, LineGradients& found)
        : lines_(lines), kinds_(kinds), found_(found) {}

    void Run() {
        DefsLine line;
        if (!lines_.Next(line, Hold::Digest)) return;
        OpenName root = OpenName::Of(line);
        std::vector<val> colourRecords;
        const bool children = OpeningTag(&colourRecords);
        // The block is all of a drawing this reading sees: the color it
        // passes on is what its gradients inherit.
        found_.inheritedColour = PassedOnColour(c_xml("defs", std::move(colourRecords)), "");
        if (children) open_.push_back(std::move(root));
        while (!open_.empty() && lines_.Next(line, capturing_ ? Hold::Whole : Hold::Digest)) {
            if (open_.back().ClosedBy(line)) {
                Capture(line);
                open_.pop_back();
                if (open_.size() == 1) EndChild();
                continue;
            }
            Child(line);
        }
        // Lines ran out: what is still open is complete with what it has.
        if (open_.size() > 1) EndChild();
        found_.starts.push_back(found_.lines.size());
    }

private:
    // A child of the innermost open element begins with the line.
    void Child(const DefsLine& first) {
        const std::size_t depth = open_.size();
        const std::string_view named = first.whole ? first.text.substr(std::min<std::size_t>(1, first.size)) : "";
        if (depth == 1) {
            capturing_ = kinds_.IsGradientName(named);
            start_ = found_.lines.size();
            hasStop_ = false;
        } else if (depth == 2 && named == "stop") {
            hasStop_ = true;  // as IsStop tells a gradient's stops
        }
        Capture(first);
        // The first line goes with the next read: its name is taken first.
        OpenName name = OpenName::Of(first);
        if (OpeningTag()) {
            open_.push_back(std::move(name));
        } else if (depth == 1) {
            EndChild();
        }
    }

    // The attribute lines after an element's first line; true when its
    // opening tag was closed by '>' alone, so that children follow. Where
    // asked, the records that give its color (held lines only) are kept.
    bool OpeningTag(std::vector<val>* colourRecords = nullptr) {
        DefsLine line;
        bool closed = false, empty = false;
        while (!closed && lines_.Next(line, capturing_ ? Hold::Whole : Hold::Tail)) {
            Capture(line);
            closed = EndsWith(line, '>');
            empty = closed ? line.size >= 2 && line.beforeLast == '/' : EndsWith(line, '/');
            if (colourRecords != nullptr && line.whole) KeepColourRecord(line.text, closed, empty, *colourRecords);
        }
        return closed && !empty;
    }

    // The record the line gives, as the element tree cuts it, where it is a
    // style or a color.
    static void KeepColourRecord(std::string_view line, bool closed, bool empty, std::vector<val>& records) {
        line.remove_suffix((closed ? 1u : 0u) + (empty ? 1u : 0u));
        val record(line);
        if (record.name == "style" || record.name == "color") records.push_back(std::move(record));
    }

    void Capture(const DefsLine& line) {
        if (!capturing_) return;
        found_.lines.append(line.text).push_back('\n');
    }

    // A child of the root is complete: kept where it counts.
    void EndChild() {
        if (!capturing_) return;
        capturing_ = false;
        if (hasStop_) {
            found_.starts.push_back(start_);
        } else {
            found_.lines.resize(start_);
        }
    }

    DefsLines& lines_;
    const GradientKinds& kinds_;
    LineGradients& found_;
    std::vector<OpenName> open_;
    bool capturing_ = false;
    bool hasStop_ = false;
    std::size_t start_ = 0;
};

}  // namespace

void ClearText(std::string_view& line) { line.remove_prefix(std::min(line.find_first_not_of(' '), line.size())); }

DefsLines::DefsLines(InputFile& file) : file_(file) { firstReady_ = Read(Hold::Digest); }

bool DefsLines::Next(DefsLine& line, Hold hold) {
    if (firstReady_) {
        firstReady_ = false;
    } else if (!Read(hold)) {
        return false;
    }
    line = line_;
    return true;
}

bool DefsLines::Next(std::string_view& line) {
    DefsLine read;
    if (!Next(read, Hold::Whole)) return false;
    line = read.text;
    return true;
}

bool DefsLines::Read(Hold hold) {
    while (!done_) {
        // A failed read leaves raw_ as the stream leaves a line. Before the
        // block only a line's start can make it "<defs" or "</defs>":
        // nothing more of it is held, however long it is.
        constexpr std::size_t kLongestMarker = 7;  // "</defs>"
        bool read = collecting_ ? ReadLine(hold) : !atEnd_ && GatherLine(Hold::Tail, true, kLongestMarker + 1);
        line_ = raw_;
        ClearText(line_.text);
        if (line_.whole) line_ = WholeLine(line_.text);
        collecting_ = collecting_ || (line_.whole && line_.text == "<defs");
        done_ = !read || (line_.whole && line_.text == "</defs>");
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
bool DefsLines::ReadLine(Hold hold) {
    if (atEnd_) return false;
    std::size_t feed = block_.find('\n');
    if (feed != std::string_view::npos) {
        std::string_view line = block_.substr(0, feed);
        block_.remove_prefix(feed + 1);
        DropCarriageReturn(line);
        raw_ = WholeLine(line);
        return true;
    }
    if (hold == Hold::Whole) return GatherLine(hold, false, std::string::npos);
    return GatherLine(hold, true, kHeld);
}

// The line that begins in the current block, gathered in carry_ over as many
// blocks as it takes, keep bytes of it at most (without its leading spaces
// where asked, as the line reading takes them off anyway). A failed read
// reads no bytes, so the previous line's bytes are still there when raw_ is
// left untouched.
bool DefsLines::GatherLine(Hold hold, bool withoutLeadingSpaces, std::size_t keep) {
    raw_ = DefsLine();
    carry_.clear();
    LineTail tail(hold == Hold::Digest);
    bool extracted = false, inSpaces = withoutLeadingSpaces;
    for (;;) {
        bool ended = false;
        if (block_.empty() && !Refill()) {
            atEnd_ = true;
            if (!extracted) return false;
            ended = true;
        } else {
            extracted = true;
            std::size_t feed = block_.find('\n');
            std::string_view piece = block_.substr(0, feed);
            block_.remove_prefix(feed == std::string_view::npos ? block_.size() : feed + 1);
            if (inSpaces) {
                ClearText(piece);
                inSpaces = piece.empty();
            }
            carry_.append(piece.substr(0, keep - std::min(carry_.size(), keep)));
            tail.Add(piece);
            ended = feed != std::string_view::npos;
        }
        if (ended) {
            std::string_view held = carry_;
            tail.Finish(raw_);
            raw_.whole = raw_.size <= held.size();
            if (raw_.whole) {
                DropCarriageReturn(held);
                raw_ = WholeLine(held);
            } else {
                raw_.text = held;
            }
            return true;
        }
    }
}

LineGradients ScanLineGradients(InputFile& file, const GradientKinds& kinds) {
    LineGradients found;
    DefsLines lines(file);
    found.blockFound = !lines.Empty();
    if (found.blockFound) {
        GradientScanner(lines, kinds, found).Run();
    } else {
        found.starts.push_back(0);
    }
    return found;
}

c_xml ElementOfLines(std::string_view lines) {
    return c_xml([&lines](std::string_view& line) {
        if (lines.empty()) return false;
        const std::size_t feed = lines.find('\n');
        line = lines.substr(0, feed);
        lines.remove_prefix(feed == std::string_view::npos ? lines.size() : feed + 1);
        return true;
    });
}

GradientsRead ReadLineGradients(InputFile& file, const GradientKinds& kinds) {
    GradientsRead read;
    const LineGradients found = ScanLineGradients(file, kinds);
    read.blockFound = found.blockFound;
    read.root.childs.reserve(found.Count());
    for (std::size_t i = 0; i < found.Count(); ++i) read.root.childs.push_back(ElementOfLines(found.LinesOf(i)));
    return read;
}
