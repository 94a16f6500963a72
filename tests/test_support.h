// Helpers shared by the unit tests: console capture, scratch folders and
// trees built from lists of lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "element_tree.h"
#include "platform.h"

// Captures everything written to the stream (std::cout unless told) while it lives.
class CaptureStream {
public:
    explicit CaptureStream(std::ostream& stream = std::cout)
        : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;
    ~CaptureStream() { stream_.rdbuf(previous_); }
    std::string Text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::ostream& stream_;
    std::streambuf* previous_;
};
using CaptureStdout = CaptureStream;

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        do {
            path_ = std::filesystem::temp_directory_path() / ("tintaro-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }
    // The folder as a file-name prefix, ending in the platform's separator.
    std::string Prefix() const { return (path_ / "").string(); }

    std::string Write(const std::string& name, const std::string& content) const {
        std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text as the platform writes a text file.
inline std::string WithPlatformLineEndsForTest(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') {
#ifdef _WIN32
            converted += "\r\n";
#else
            converted += '\n';
#endif
        } else {
            converted += c;
        }
    }
    return converted;
}

// The tree built from the lines, handed over one at a time as the builder
// asks for them; used, where given, gets how many lines it took.
inline c_xml TreeOfLines(const std::vector<std::string>& lines, std::size_t* used = nullptr) {
    std::size_t next = 0;
    c_xml tree([&](std::string_view& line) {
        if (next == lines.size()) return false;
        line = lines[next++];
        return true;
    });
    if (used != nullptr) *used = next;
    return tree;
}

// name[record=value|...]{child child}: a compact picture of a tree.
inline std::string Describe(const c_xml& element) {
    std::string text = element.name + "[";
    for (std::size_t i = 0; i < element.values.size(); ++i) {
        if (i) text += "|";
        text += element.values[i].name + "=" + element.values[i].value;
    }
    text += "]";
    if (!element.childs.empty()) {
        text += "{";
        for (std::size_t i = 0; i < element.childs.size(); ++i) text += (i ? " " : "") + Describe(element.childs[i]);
        text += "}";
    }
    return text;
}
