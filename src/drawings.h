// One drawing read whole into a value: what its reading found, the listing
// the console shows for it and its gradients, ready for the run to make their
// files of, name, write and tell. The one place that chooses a reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "element_tree.h"
#include "ggr_writer.h"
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
        Gradients,      // listing and files below
        CannotOpen,     // ERROR nr. 1
        NoBlock,        // ERROR nr. 2; detail: what the XML reading would find
        NoGradient,     // ERROR nr. 3; detail: the same
        NotWellFormed,  // ERROR nr. 5; detail: where and what
        OutOfMemory,    // ERROR nr. 6
        Damaged,        // ERROR nr. 8; detail: what is wrong
        Unreadable,     // ERROR nr. 11; detail: why
        Cut,            // the byte limit stopped the reading: to be read again without one
    };
    Outcome outcome = Outcome::Gradients;
    std::string detail;
    // The listing between its separators, as the console shows it.
    std::string listing;
    // The gradients, as the root's children in document order.
    c_xml root;
};

constexpr std::uint64_t kNoByteLimit = static_cast<std::uint64_t>(-1);

// Reads the drawing at path (UTF-8) as the settings ask. A compressed drawing
// is read to its end and its check verified before anything of it counts.
// Past byteLimit bytes of the file the reading gives up (Outcome::Cut).
DrawingRead ReadDrawing(const std::string& path, const RunSettings& settings, std::uint64_t byteLimit = kNoByteLimit);
