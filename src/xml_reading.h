// A drawing read as XML, in any layout: the linear gradients it holds,
// gathered into the same element tree the line reading builds.
#pragma once

#include <cstddef>
#include <string>

#include "element_tree.h"
#include "platform.h"

// What reading a file as XML gives.
struct XmlGradients {
    // Every linearGradient of the SVG namespace, anywhere in the document,
    // with at least one child element, in document order; each with its
    // attributes as records (names as written, values as XML gives them) and
    // its child elements with theirs. Elements of the SVG namespace are named
    // by their local name (svg:stop is stop), all others as written.
    c_xml root;
    // Empty for a well-formed document, else "line L, column C: " and the
    // parser's message; root is then of no use.
    std::string fault;
    // Whether reading stopped at the byte limit, before the end: then root
    // holds what came before, and its last gradient may not be complete.
    bool cut = false;
};

// Reads the whole file. Elements of the SVG namespace are those whose prefix,
// or the default namespace, is bound to it by an xmlns attribute in scope,
// and those without a prefix where no default namespace is declared. External
// entities and external DTD subsets are never loaded. Reading stops once
// byteLimit bytes of the file have been read.
XmlGradients ReadXmlGradients(InputFile& file, std::size_t byteLimit = static_cast<std::size_t>(-1));
