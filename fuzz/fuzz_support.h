// Pieces shared by the fuzz targets: a silent console, the input as lines
// and trees built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "element_tree.h"

namespace fuzz {

// Swallows everything: the listings and messages only cost time here.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// No console output: the listings and messages only cost time here. (A fuzzer
// leads no terminal's session, so the key wait returns at once.)
inline void QuietConsole() {
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
}

// The input cut at every line feed: n line feeds give n + 1 lines, so there is
// always at least one line, as the element tree needs.
inline std::vector<std::string> SplitLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(data[i]);
        }
    }
    return lines;
}

// Lines handed out one at a time, as the line reading hands them to the tree
// builder: each one in memory of its own that the next call frees, so that a
// view kept beyond it is a use after free. Counts how many were taken.
struct LineFeed {
    explicit LineFeed(const std::vector<std::string>& all) : lines(all) {}

    const std::vector<std::string>& lines;
    std::size_t taken = 0;
    std::unique_ptr<std::string> current;

    bool Next(std::string_view& line) {
        if (taken == lines.size()) return false;
        current = std::make_unique<std::string>(lines[taken++]);
        line = *current;
        return true;
    }
};

// The tree built from the lines, keeping what kept keeps; used, where given,
// gets how many lines it took.
inline c_xml BuildTree(const std::vector<std::string>& lines, std::size_t* used = nullptr) {
    LineFeed feed(lines);
    c_xml tree([&feed](std::string_view& line) { return feed.Next(line); });
    if (used != nullptr) *used = feed.taken;
    return tree;
}

// A broken invariant: says which, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool holds, const std::string& what) {
    if (!holds) Fail(what);
}

}  // namespace fuzz
