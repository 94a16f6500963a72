// A drawing read as XML, in any layout: the linear gradients it holds,
// gathered into the same element tree the line reading builds.
#pragma once

#include <cstddef>

#include "element_tree.h"
#include "input_file.h"

// Reads the whole file: every gradient that counts (kinds) of the SVG
// namespace, anywhere in the document, in document order, each with its
// attributes as records (names as written, values as XML gives them) and its
// child elements with theirs. Elements of the SVG namespace are named by
// their local name (svg:stop is stop), all others as written; they are those
// whose prefix, or the default namespace, is bound to it by an xmlns
// attribute in scope, and those without a prefix where no default namespace
// is declared. External entities and external DTD subsets are never loaded.
// Reading stops once byteLimit bytes of the file have been read.
GradientsRead ReadXmlGradients(InputFile& file, const GradientKinds& kinds,
                               std::size_t byteLimit = static_cast<std::size_t>(-1));
