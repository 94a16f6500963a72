#include "xml_reading.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::size_t kNotAGradient = static_cast<std::size_t>(-1);

// Follows the document's elements, keeping only the gradients being gathered.
class Gatherer {
public:
    Gatherer(c_xml& root, const GradientKinds& kinds) : root_(root), kinds_(kinds) {}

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
        }
        open_.push_back({declared, gradient});
    }

    void End() {
        const Open element = open_.back();
        open_.pop_back();
        for (std::size_t i = 0; i < element.declared; ++i) {
            declarations_.back()->pop_back();
            declarations_.pop_back();
        }
        // A gradient that does not count has had no gradient nested in it
        // either (it has no children), so it is the last one gathered.
        if (element.gradient != kNotAGradient && !kinds_.Counts(root_.childs[element.gradient])) {
            root_.childs.pop_back();
        }
    }

private:
    struct Open {
        std::size_t declared;  // namespace declarations the element made
        std::size_t gradient;  // its place among the root's children, if it is one
    };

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
    const GradientKinds& kinds_;
    std::vector<Open> open_;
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

std::string FaultText(XML_Parser parser) {
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " + XML_ErrorString(XML_GetErrorCode(parser));
}

}  // namespace

GradientsRead ReadXmlGradients(InputFile& file, const GradientKinds& kinds, std::size_t byteLimit) {
    GradientsRead result;
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    // Not in expat's namespace mode: an undeclared prefix is no error here.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    Parse parse{parser.get(), Gatherer(result.root, kinds), nullptr};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), Parse::OnStart, Parse::OnEnd);
    std::string_view block;
    std::size_t read = 0;
    bool last = false;
    while (!last) {
        if (read >= byteLimit) {
            result.cut = true;
            break;
        }
        last = !file.ReadBlock(block);
        read += block.size();
        if (XML_Parse(parser.get(), block.data(), static_cast<int>(block.size()), last) != XML_STATUS_OK) {
            if (parse.failure) std::rethrow_exception(parse.failure);
            if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
            result.fault = FaultText(parser.get());
            break;
        }
    }
    return result;
}
