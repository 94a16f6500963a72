#include "drawings.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "line_reading.h"
#include "messages.h"
#include "platform.h"
#include "xml_reading.h"

namespace {

using Outcome = DrawingRead::Outcome;

DrawingRead Failed(Outcome outcome, std::string detail = {}) {
    DrawingRead drawing;
    drawing.outcome = outcome;
    drawing.detail = std::move(detail);
    return drawing;
}

// After the line reading found nothing: what the XML reading would find,
// looking no further than the start of the file, so that a huge one costs
// no more than that.
std::string XmlHint(const char* path, const GradientKinds& kinds) {
    constexpr std::size_t kLookLimit = 16 * 1024 * 1024;
    InputFile file;
    if (!file.Open(path)) return {};
    try {
        GradientsRead read = ReadXmlGradients(file, kinds, kLookLimit);
        if (!file.Damage().empty() || !file.ReadError().empty()) return {};
        auto count = std::count_if(read.root.childs.begin(), read.root.childs.end(),
                                   [&kinds](const c_xml& gradient) { return kinds.Counts(gradient); });
        if (!read.fault.empty() || count == 0) return {};
        return std::string("; --xml reads ") + (read.cut ? "at least " : "") + std::to_string(count) +
               (count == 1 ? " gradient" : " gradients") + " from it";
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The gradients read, and their listing, each gradient in colour after its
// lines where asked.
DrawingRead Converted(c_xml root, const RunSettings& settings) {
    DrawingRead drawing;
    std::int32_t next = 0;
    drawing.listing = ListingText(root, [&](const c_xml&) {
        const std::int32_t index = next++;
        if (!settings.preview) return std::string();
        std::optional<GradientFile> file = CreateGGRFile(root, index);
        if (!file->id) return std::string();  // no file, nothing to show
        return PreviewLine(file->text, *settings.preview);
    });
    drawing.root = std::move(root);
    return drawing;
}

DrawingRead ReadOpened(InputFile& file, const char* path, const RunSettings& settings) {
    const GradientKinds& kinds = settings.kinds;
    GradientsRead read =
        settings.reading == Reading::Xml ? ReadXmlGradients(file, kinds) : ReadLineGradients(file, kinds);
    file.VerifyToEnd();
    if (file.Cut()) return Failed(Outcome::Cut);
    if (!file.ReadError().empty()) return Failed(Outcome::Unreadable, file.ReadError());
    if (!file.Damage().empty()) return Failed(Outcome::Damaged, file.Damage());
    if (!read.fault.empty()) return Failed(Outcome::NotWellFormed, read.fault);
    if (!read.blockFound) return Failed(Outcome::NoBlock, XmlHint(path, kinds));
    if (read.root.childs.empty()) {
        return Failed(Outcome::NoGradient, settings.reading == Reading::Lines ? XmlHint(path, kinds) : std::string());
    }
    return Converted(std::move(read.root), settings);
}

}  // namespace

// A drawing too large for the memory there is fails alone: what its reading
// held is released by the time that is told.
DrawingRead ReadDrawing(const std::string& path, const RunSettings& settings, std::uint64_t byteLimit) {
    try {
        InputFile file;
        if (!file.Open(path.c_str())) return Failed(Outcome::CannotOpen);
        file.Limit(byteLimit);
        return ReadOpened(file, path.c_str(), settings);
    } catch (const std::bad_alloc&) {
        return Failed(Outcome::OutOfMemory);
    }
}
