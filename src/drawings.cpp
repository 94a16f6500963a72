#include "drawings.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "input_file.h"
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

// What the file's reading found, once the file is read to its end.
std::optional<DrawingRead> Checked(InputFile& file, const GradientsRead& read) {
    file.VerifyToEnd();
    if (file.Cut()) return Failed(Outcome::Cut);
    if (!file.ReadError().empty()) return Failed(Outcome::Unreadable, file.ReadError());
    if (!file.Damage().empty()) return Failed(Outcome::Damaged, file.Damage());
    if (!read.fault.empty()) return Failed(Outcome::NotWellFormed, read.fault);
    return std::nullopt;
}

DrawingRead ReadAsXml(InputFile& file, const GradientKinds& kinds) {
    GradientsRead read = ReadXmlGradients(file, kinds);
    if (std::optional<DrawingRead> failed = Checked(file, read)) return std::move(*failed);
    if (read.root.childs.empty()) return Failed(Outcome::NoGradient);
    DrawingRead drawing;
    drawing.root = std::move(read.root);
    drawing.inheritedColours = std::move(read.inheritedColours);
    return drawing;
}

// What of a drawing that cannot be read anew (standard input, a pipe) is
// kept, so that the XML reading can read it again: drawings are far smaller.
constexpr std::size_t kMostKept = 64 << 20;

// A drawing the line reading finds no gradient in, read again as XML: a
// drawing in another layout converts as --xml converts it; one that is no
// well-formed XML keeps the line reading's error, with the XML fault.
DrawingRead ReadAgainAsXml(InputFile& file, const char* path, const GradientKinds& kinds, std::uint64_t byteLimit,
                           bool blockFound) {
    const Outcome lineError = blockFound ? Outcome::NoGradientNotXml : Outcome::NoBlock;
    if (file.Repeatable()) {
        file.Close();
        if (!file.Open(path)) return Failed(Outcome::CannotOpen);
        file.Limit(byteLimit);
    } else if (!file.ReadAgain()) {
        if (std::optional<DrawingRead> failed = Checked(file, GradientsRead())) return std::move(*failed);
        return Failed(lineError, "it is read once, and too large to be kept for the XML reading");
    }
    DrawingRead drawing = ReadAsXml(file, kinds);
    if (drawing.outcome != Outcome::NotWellFormed) return drawing;
    drawing.outcome = lineError;
    drawing.detail = "not well-formed XML at " + drawing.detail;
    return drawing;
}

DrawingRead ReadByLines(InputFile& file, const char* path, const GradientKinds& kinds, std::uint64_t byteLimit) {
    if (!file.Repeatable()) file.KeepWhatIsRead(kMostKept);
    DrawingRead drawing;
    drawing.byLines = true;
    drawing.lines = ScanLineGradients(file, kinds);
    if (std::optional<DrawingRead> failed = Checked(file, GradientsRead())) return std::move(*failed);
    if (drawing.lines.Count() > 0) return drawing;
    return ReadAgainAsXml(file, path, kinds, byteLimit, drawing.lines.blockFound);
}

}  // namespace

namespace {

// Each gradient in colour after its listing lines, where asked.
GradientBatch BatchOf(DrawingRead& read, std::size_t batch, const RunSettings& settings) {
    c_xml gradients;
    const std::size_t first = batch * kBatchGradients, end = std::min(read.Gradients(), first + kBatchGradients);
    gradients.childs.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        gradients.childs.push_back(read.byLines ? ElementOfLines(read.lines.LinesOf(i))
                                                : std::move(read.root.childs[i]));
    }
    GradientBatch made;
    made.files.reserve(gradients.childs.size());
    for (std::size_t i = 0; i < gradients.childs.size(); ++i) {
        made.files.push_back(*CreateGGRFile(gradients, static_cast<std::int32_t>(i), read.InheritedColour(first + i)));
    }
    std::size_t next = 0;
    made.listing = gradients.WriteChildsValue("id", [&](const c_xml&) {
        const GradientFile& file = made.files[next++];
        if (!settings.preview || !file.id) return std::string();  // no file, nothing to show
        return PreviewLine(file.text, *settings.preview);
    });
    return made;
}

}  // namespace

GradientBatch MakeBatch(DrawingRead& read, std::size_t batch, const RunSettings& settings) {
    try {
        return BatchOf(read, batch, settings);
    } catch (const std::bad_alloc&) {
        GradientBatch failed;
        failed.outOfMemory = true;
        return failed;
    }
}

// A drawing too large for the memory there is fails alone: what its reading
// held is released by the time that is told.
DrawingRead ReadDrawing(const std::string& path, const RunSettings& settings, std::uint64_t byteLimit) {
    try {
        InputFile file;
        if (!file.Open(path.c_str())) {
            return Failed(path != "-" && IsFolder(path) ? Outcome::Folder : Outcome::CannotOpen);
        }
        file.Limit(byteLimit);
        if (settings.reading == Reading::Xml) return ReadAsXml(file, settings.kinds);
        return ReadByLines(file, path.c_str(), settings.kinds, byteLimit);
    } catch (const std::bad_alloc&) {
        return Failed(Outcome::OutOfMemory);
    }
}
