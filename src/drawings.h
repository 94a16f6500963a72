// One drawing read whole into a value: what its reading found and its
// gradients, from which the run makes their files in batches, names, writes
// and tells them. The one place that chooses a reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "element_tree.h"
#include "ggr_writer.h"
#include "line_reading.h"
#include "preview.h"

// How a drawing is read: by lines in the layout an editor saves, or as XML in
// any layout.
enum class Reading { Lines, Xml };

// What a run does with each drawing besides writing its files.
struct RunSettings {
    Reading reading = Reading::Lines;
    GradientKinds kinds;
    // Each gradient shown in colour after its listing lines, on a terminal
    // that shows colours.
    std::optional<ColourDepth> preview;
};

struct DrawingRead {
    enum class Outcome {
        Gradients,         // the gradients below
        CannotOpen,        // ERROR nr. 1
        Folder,            // a folder: its drawings stand in its place
        NoBlock,           // ERROR nr. 2: no block, nor well-formed XML; detail: why not XML
        NoGradient,        // ERROR nr. 3's text, and no failure: well-formed, with no gradient
        NoGradientNotXml,  // ERROR nr. 3: no gradient in the block, nor well-formed XML; detail: as NoBlock
        NotWellFormed,     // ERROR nr. 5; detail: where and what
        OutOfMemory,       // ERROR nr. 6
        Damaged,           // ERROR nr. 8; detail: what is wrong
        Unreadable,        // ERROR nr. 11; detail: why
        Cut,               // the byte limit stopped the reading: to be read again without one
    };
    Outcome outcome = Outcome::Gradients;
    std::string detail;
    // The gradients in document order: as their lines (the line reading), or
    // as the root's children (the XML reading).
    bool byLines = false;
    LineGradients lines;
    c_xml root;
    // The color text each gradient inherits from the elements around it.
    std::vector<std::string> inheritedColours;  // the XML reading's, one per gradient

    std::string_view InheritedColour(std::size_t gradient) const {
        return byLines ? std::string_view(lines.inheritedColour) : std::string_view(inheritedColours[gradient]);
    }

    std::size_t Gradients() const { return byLines ? lines.Count() : root.childs.size(); }
};

// A run of a drawing's gradients made into files: their lines of the
// listing, as the console shows them, and their files, in document order.
struct GradientBatch {
    std::string listing;
    std::vector<GradientFile> files;
    bool outOfMemory = false;  // memory ran out making them: nothing else holds
};

// Gradients in a batch: enough to share the work, few enough to keep the
// texts waiting to be written within a few MB.
constexpr std::size_t kBatchGradients = 256;
inline std::size_t BatchCount(const DrawingRead& read) {
    return (read.Gradients() + kBatchGradients - 1) / kBatchGradients;
}

// The files of the batch. Different batches of one drawing may be made at
// the same time; each takes its gradients from the drawing. Memory running
// out is told in the batch, never thrown.
GradientBatch MakeBatch(DrawingRead& read, std::size_t batch, const RunSettings& settings);

constexpr std::uint64_t kNoByteLimit = static_cast<std::uint64_t>(-1);

// Reads the drawing at path (UTF-8) as the settings ask: by lines, and as XML
// where the lines give no gradient; or as XML alone. A compressed drawing is
// read to its end and its check verified before anything of it counts. Past
// byteLimit bytes of the file the reading gives up (Outcome::Cut). A folder
// gives Outcome::Folder.
DrawingRead ReadDrawing(const std::string& path, const RunSettings& settings, std::uint64_t byteLimit = kNoByteLimit);
