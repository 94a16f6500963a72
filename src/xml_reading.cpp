#include "xml_reading.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ascii_text.h"
#include "css_values.h"
#include "gradient_stop.h"

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::size_t kNotAGradient = static_cast<std::size_t>(-1);

// Follows the document's elements, keeping only the gradients being gathered.
class Gatherer {
public:
    Gatherer(c_xml& root, std::vector<std::string>& inheritedColours, const GradientKinds& kinds)
        : root_(root), inheritedColours_(inheritedColours), kinds_(kinds) {}

    void Start(const XML_Char* name, const XML_Char** attributes) {
        std::size_t declared = Declare(attributes);
        // An SVG element goes by its local name, so that svg:stop is a stop;
        // any other keeps its name as written.
        std::optional<std::string_view> local = SvgLocalName(name);
        std::string_view shownName = local.value_or(name);
        std::size_t parentGradient = open_.empty() ? kNotAGradient : open_.back().gradient;
        if (parentGradient != kNotAGradient) {
            // A child element of a gradient, of any name and namespace.
            root_.childs[parentGradient].childs.emplace_back(shownName, Records(attributes));
        }
        std::size_t gradient = kNotAGradient;
        if (local && kinds_.IsGradientName(*local)) {
            gradient = root_.childs.size();
            root_.childs.emplace_back(shownName, Records(attributes));
            inheritedColours_.push_back(colours_.empty() ? std::string() : colours_.back());
        }
        open_.push_back({declared, gradient, PassOnColour(attributes)});
    }

    void End() {
        const Open element = open_.back();
        open_.pop_back();
        if (element.passesColour) colours_.pop_back();
        for (std::size_t i = 0; i < element.declared; ++i) {
            declarations_.back()->pop_back();
            declarations_.pop_back();
        }
        // A gradient that does not count goes; the gradients gathered inside
        // it (it may hold them, but no stop) stay, after it.
        if (element.gradient != kNotAGradient && !kinds_.Counts(root_.childs[element.gradient])) {
            root_.childs.erase(root_.childs.begin() + static_cast<std::ptrdiff_t>(element.gradient));
            inheritedColours_.erase(inheritedColours_.begin() + static_cast<std::ptrdiff_t>(element.gradient));
        }
    }

private:
    struct Open {
        std::size_t declared;  // namespace declarations the element made
        std::size_t gradient;  // its place among the root's children, if it is one
        bool passesColour;     // it passes a color of its own on, in colours_
    };

    // Whether the element passes another color on than it inherits; then it
    // is the innermost of colours_. Only an element with a color attribute,
    // or a style that names one, is looked at closer.
    bool PassOnColour(const XML_Char** attributes) {
        std::vector<val> records;
        for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
            std::string_view name = attribute[0];
            if (name == "color" || (name == "style" && NamesColour(attribute[1]))) {
                records.emplace_back(name, attribute[1]);
            }
        }
        if (records.empty()) return false;
        const std::string inherited = colours_.empty() ? std::string() : colours_.back();
        std::string passed = PassedOnColour(c_xml("", std::move(records)), inherited);
        if (passed == inherited) return false;
        colours_.push_back(std::move(passed));
        return true;
    }

    // Whether the style declares color itself, as the color reading walks
    // its declarations: stop-color, which every stop has, does not count.
    static bool NamesColour(std::string_view style) {
        std::string_view name, value;
        while (NextDeclaration(style, name, value)) {
            if (EqualsIgnoringAsciiCase(name, "color")) return true;
        }
        return false;
    }

    // Takes the element's xmlns and xmlns:prefix attributes into scope.
    std::size_t Declare(const XML_Char** attributes) {
        std::size_t declared = 0;
        for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
            std::string_view name = attribute[0];
            if (name != "xmlns" && name.substr(0, 6) != "xmlns:") continue;
            std::vector<std::string>& uris = bindings_[std::string(name.substr(std::min<std::size_t>(6, name.size())))];
            uris.emplace_back(attribute[1]);
            declarations_.push_back(&uris);
            ++declared;
        }
        return declared;
    }

    // The namespace bound to the prefix, or null when none is in scope.
    const std::string* NamespaceOf(std::string_view prefix) {
        key_.assign(prefix);
        auto found = bindings_.find(key_);
        return found == bindings_.end() || found->second.empty() ? nullptr : &found->second.back();
    }

    // The local name of an element of the SVG namespace, or nothing. Without
    // a prefix and without a default namespace (or with xmlns=""): a drawing
    // that declares none.
    std::optional<std::string_view> SvgLocalName(std::string_view name) {
        std::size_t colon = name.find(':');
        std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string* uri = NamespaceOf(prefix);
        bool svg = prefix.empty() ? uri == nullptr || uri->empty() || *uri == kSvgNamespace
                                  : uri != nullptr && *uri == kSvgNamespace;
        if (!svg) return std::nullopt;
        return prefix.empty() ? name : name.substr(colon + 1);
    }

    // The attributes as records, in document order, with no spare room: a
    // drawing may hold many.
    static std::vector<val> Records(const XML_Char** attributes) {
        std::size_t count = 0;
        while (attributes[2 * count] != nullptr) ++count;
        std::vector<val> records;
        records.reserve(count);
        for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
            records.emplace_back(attribute[0], attribute[1]);
        }
        return records;
    }

    c_xml& root_;
    std::vector<std::string>& inheritedColours_;
    const GradientKinds& kinds_;
    std::vector<Open> open_;
    // The colors the open elements pass on, where they differ from what
    // they inherit: the innermost last.
    std::vector<std::string> colours_;
    // Each prefix ("" for the default namespace) with the namespaces bound to
    // it in scope, innermost last, so that a lookup costs the same at any
    // depth; and the stacks that the open elements' declarations went to.
    std::unordered_map<std::string, std::vector<std::string>> bindings_;
    std::vector<std::vector<std::string>*> declarations_;
    std::string key_;  // the prefix looked up, kept to spare an allocation a lookup
};

// The handlers run inside the parser's C code: nothing may be thrown
// through it, so a failure stops the parser and is thrown again after.
struct Parse {
    XML_Parser parser;
    Gatherer gatherer;
    std::exception_ptr failure;

    template <typename Step>
    static void Guarded(void* data, Step step) {
        auto* parse = static_cast<Parse*>(data);
        try {
            step(parse->gatherer);
        } catch (...) {
            parse->failure = std::current_exception();
            XML_StopParser(parse->parser, XML_FALSE);
        }
    }

    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        Guarded(data, [&](Gatherer& elements) { elements.Start(name, attributes); });
    }
    static void OnEnd(void* data, const XML_Char*) {
        Guarded(data, [](Gatherer& elements) { elements.End(); });
    }
};

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

std::string Position(unsigned long line, unsigned long column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// Where the parser stands, its columns counted from 1.
std::string ParserPosition(XML_Parser parser) {
    return Position(XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1);
}

std::string FaultText(XML_Parser parser) { return ParserPosition(parser) + XML_ErrorString(XML_GetErrorCode(parser)); }

// Finds the first unpaired surrogate of a UTF-16 document, block by block,
// before the parser sees it: an older expat takes a lone high surrogate and
// the character after it for one character. UTF-16 is what expat takes a
// document for that starts with a byte-order mark of it, or, without one,
// with '<' or a blank in UTF-16.
class Utf16Check {
public:
    // How many bytes of the block may go to the parser: all of them, or those
    // before the unpaired surrogate, whose place Fault() then names.
    std::size_t Scan(std::string_view block, bool last) {
        const std::uint64_t blockStart = offset_;
        for (char byte : block) {
            if (order_ == Order::Other) return block.size();
            if (!Take(static_cast<unsigned char>(byte))) {
                return static_cast<std::size_t>(std::max(fault_.start, blockStart) - blockStart);
            }
        }
        if (last && high_) Unpaired(highAt_);
        return block.size();
    }

    // Empty, or "line L, column C: " and what is wrong.
    std::string Fault() const {
        if (!fault_.found) return {};
        return Position(fault_.line, fault_.column) + "not well-formed (unpaired UTF-16 surrogate)";
    }

private:
    enum class Order { Undecided, Le, Be, Other };
    // A unit's place: its first byte in the document, and its line and column
    // as expat counts them (a surrogate pair is one column).
    struct Place {
        std::uint64_t start = 0;
        unsigned long line = 1, column = 1;
        bool found = false;
    };

    static bool OpensADocument(unsigned c) { return c == '<' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool Take(unsigned char byte) {
        ++offset_;
        if (!odd_) {
            first_ = byte;
            odd_ = true;
            return true;
        }
        odd_ = false;
        if (order_ == Order::Undecided) {
            order_ = (first_ == 0xFF && byte == 0xFE) || (byte == 0 && OpensADocument(first_))   ? Order::Le
                     : (first_ == 0xFE && byte == 0xFF) || (first_ == 0 && OpensADocument(byte)) ? Order::Be
                                                                                                 : Order::Other;
            if (order_ == Order::Other) return true;
            // A byte-order mark is no character, but expat counts it as a column.
            if ((first_ == 0xFF && byte == 0xFE) || (first_ == 0xFE && byte == 0xFF)) {
                ++place_.column;
                return true;
            }
        }
        const unsigned second = byte;
        return Unit(order_ == Order::Le ? first_ | second << 8 : first_ << 8 | second);
    }

    bool Unit(unsigned unit) {
        Place here = place_;
        here.start = offset_ - 2;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high_ ? !low : low) return Unpaired(high_ ? highAt_ : here);
        high_ = high;
        if (high) {
            highAt_ = here;
        } else if (unit == '\n' || unit == '\r') {
            // CR LF is one line end.
            if (unit == '\r' || !afterCr_) {
                ++place_.line;
                place_.column = 1;
            }
        } else {
            ++place_.column;
        }
        afterCr_ = unit == '\r';
        return true;
    }

    bool Unpaired(Place place) {
        fault_ = place;
        fault_.found = true;
        return false;
    }

    Order order_ = Order::Undecided;
    std::uint64_t offset_ = 0;  // bytes taken
    unsigned first_ = 0;        // the first byte of a unit, while odd_
    bool odd_ = false;
    bool high_ = false;  // a high surrogate waits for its low one, at highAt_
    bool afterCr_ = false;
    Place place_, highAt_, fault_;
};

// The parser grows its buffer by doubling it in int: it holds 1 GiB in any
// version, and newer ones (Debian's since 2.5.0-1+deb12u5 among them) refuse
// to double past that. A little room is left for the context it keeps before
// a token.
constexpr std::size_t kLargestBuffer = (std::size_t{1} << 30) - (std::size_t{1} << 20);

}  // namespace

GradientsRead ReadXmlGradients(InputFile& file, const GradientKinds& kinds, std::size_t byteLimit) {
    GradientsRead result;
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    // Not in expat's namespace mode: an undeclared prefix is no error here.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    Parse parse{parser.get(), Gatherer(result.root, result.inheritedColours, kinds), nullptr};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), Parse::OnStart, Parse::OnEnd);
    Utf16Check utf16;
    std::uint64_t fed = 0;
    for (bool last = false; !last;) {
        if (fed >= byteLimit) {
            result.cut = true;
            break;
        }
        // What the parser holds of a token not yet complete: each read is
        // half as long again, so that a long token is scanned a few times,
        // not once for every read.
        const XML_Index at = XML_GetCurrentByteIndex(parser.get());
        const std::size_t held = at < 0 ? 0 : static_cast<std::size_t>(fed - static_cast<std::uint64_t>(at));
        if (held + InputFile::kReadSize > kLargestBuffer) {
            result.fault = ParserPosition(parser.get()) + "token too large for the XML reading";
            break;
        }
        const std::size_t size =
            std::min({std::max(InputFile::kReadSize, held / 2), kLargestBuffer - held, byteLimit - fed});
        auto* buffer = static_cast<char*>(XML_GetBuffer(parser.get(), static_cast<int>(size)));
        if (buffer == nullptr) throw std::bad_alloc();
        const std::size_t got = file.ReadBytes(buffer, size);
        last = got == 0;
        // Only the bytes before an unpaired surrogate go to the parser: a
        // fault there comes first.
        const std::size_t clean = utf16.Scan(std::string_view(buffer, got), last);
        const std::string unpaired = utf16.Fault();
        if (XML_ParseBuffer(parser.get(), static_cast<int>(clean), last && unpaired.empty()) != XML_STATUS_OK) {
            if (parse.failure) std::rethrow_exception(parse.failure);
            if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
            result.fault = FaultText(parser.get());
            break;
        }
        if (!unpaired.empty()) {
            result.fault = unpaired;
            break;
        }
        fed += clean;
    }
    return result;
}
