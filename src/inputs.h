// The drawings an argument names: a file, a folder's drawings, or, where the
// shell leaves wildcards to the program (Windows), the files a pattern
// matches.
#pragma once

#include <deque>
#include <functional>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

// One drawing of a run, as its arguments name it: a path ("-": standard
// input), or a folder that holds no drawing (then path is the folder).
struct NamedDrawing {
    std::string path;
    bool emptyFolder = false;

    // What messages and --gimp's folders call it: standard input is "stdin".
    std::string Shown() const { return path == "-" ? "stdin" : path; }
};

// What an argument stands for where the shell leaves wildcards to the
// program (Windows): when its last part holds '*' or '?' and it names no
// existing file, each entry of its folder that the part matches
// (MatchesPattern), files and folders alike, in byte order, as a Unix shell
// gives them; else, or when nothing matches, the argument itself.
std::vector<std::string> ArgumentsMatching(const std::string& argument);

// Names one after another from a stream, as find prints them: each ended by
// a line feed (a CR before it dropped) or, where asked, by a NUL; empty ones
// name nothing. Read as they are asked for, so that a list of any length
// takes no memory.
// What a list given on standard input is read through: each read takes what
// the pipe holds, so that a name is taken as soon as it comes and all those
// waiting at once (std::cin takes one byte a call, which cost a run over
// thousands of names more than reading their drawings).
class DescriptorReader : public std::streambuf {
public:
    explicit DescriptorReader(int fd) : fd_(fd) {}
    DescriptorReader(const DescriptorReader&) = delete;
    DescriptorReader& operator=(const DescriptorReader&) = delete;
    ~DescriptorReader() override;

protected:
    int_type underflow() override;

private:
    int fd_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

class NameList {
public:
    NameList(std::istream& names, bool nullSeparated) : names_(names), separator_(nullSeparated ? '\0' : '\n') {}
    std::optional<std::string> Next();

private:
    std::istream& names_;
    char separator_;
};

// The names of a run's drawings, one at a time, in order: the arguments,
// each first as what it matches where asked, then the names from more as
// they are; none is looked at on the disk, which its reading does anyway: a
// name that turns out to be a folder stands for the drawings of InFolder.
// Or a folder's drawings: the files directly in it whose names end in .svg
// or .svgz (ASCII case ignored), in byte order of the names, the same on
// every platform, hidden ones too; with recursive, then each subfolder's in
// turn, hidden ones and links to folders left out.
class DrawingList {
public:
    struct Options {
        bool expandWildcards = WildcardsLeftToProgram();
        bool recursive = false;
    };
    using MoreNames = std::function<std::optional<std::string>()>;
    DrawingList(std::vector<std::string> arguments, Options options, MoreNames more = {});
    // A folder's drawings; the folder itself, as emptyFolder, where its tree
    // holds none.
    static DrawingList InFolder(const std::string& folder, Options options);
    std::optional<NamedDrawing> Next();

private:
    // What is still to be gone through, the next first: a name as given, a
    // folder to list, a drawing found in one, or the end of a folder given.
    struct Pending {
        enum class Kind { Name, Folder, Drawing, FolderEnd } kind;
        std::string path;
    };
    bool TakeName();
    void List(const std::string& folder);

    std::vector<std::string> arguments_;
    Options options_;
    MoreNames more_;
    std::size_t nextArgument_ = 0;
    std::deque<Pending> pending_;
    std::size_t drawingsOfFolder_ = 0;  // in the folder of InFolder
};

// Whether the name matches the pattern: '*' any run of characters, '?' one
// character (a whole UTF-8 character), anything else itself in any case, as
// Windows compares names (FoldedCase). A name that starts with '.' matches
// only a pattern that starts with '.', as hidden files do in a shell.
bool MatchesPattern(std::string_view name, std::string_view pattern);
