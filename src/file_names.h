// The files of a run: their names, made from the gradients' ids by the same
// rules on every platform and never the same twice in a run, and writing them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform.h"
#include "writers.h"

// The id made into a file name that means the same on Windows and POSIX: the
// bytes Windows refuses (/ \ : < > " | ? * and control bytes) and those of no
// well-formed UTF-8 character become '_', so the file stays in the target
// folder under the same name everywhere; a device name (NUL, con.x, COM1 ...),
// an empty name or one starting with '.' gets a '_' in front.
std::string PlainFileName(std::string_view id);

// The files one run has written into one folder, so that no gradient of the
// run takes the place of an earlier one. Names are compared as Windows
// compares them (NameKey: Unicode case folded), so that both platforms make
// the same files and no two files in flight are one file on Windows.
class WrittenFiles {
public:
    // Where a file of that text goes, and whether this run wrote it there
    // already, so that it stays as it is. Pending: the choice meets a file
    // still being written, whose outcome decides it.
    struct Place {
        std::string name;
        bool alreadyWritten = false;
        bool pending = false;
    };
    struct Written {
        std::string name;  // as written
        std::size_t hash = 0;
        std::size_t size = 0;
        bool pending = true;  // handed on, not yet written
    };
    // By the name's NameKey.
    std::unordered_map<std::string, Written> written;

    // Among STEM.ggr, STEM-2.ggr, STEM-3.ggr, ...: the one this run wrote with
    // the same bytes, else the first one it has not written.
    Place Choose(const std::string& stem, const std::string& text, const OutputFolder& folder) const;
    // A name handed on to be written; then written, or not after all.
    void Remember(const std::string& name, const std::string& text);
    void Confirm(const std::string& name);
    void Forget(const std::string& name);
};

// Where the files of a run go: the folder, as a prefix for the messages and
// held open for all of them, what the run has written there, and the
// writers that write them.
struct Destination {
    Destination(const std::string& folderPrefix, WriterPool& pool);
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    // Every file handed on is written and told first.
    ~Destination();

    std::string prefix;
    OutputFolder folder;
    WrittenFiles files;
    WriterPool& writers;
    // How many files could not be written.
    std::size_t failures = 0;

    // Hands the text on to be written as the file WrittenFiles chooses for
    // the stem (unless the run wrote it there already), then tells, in the
    // order things were handed on, the file's name and what went wrong.
    using Told = std::function<void(const std::string& name, const std::error_code& error)>;
    void Write(const std::string& stem, std::string text, Told told);
};

// The newest of GIMP's profiles in the folder that holds them: the folder
// named as the highest version (2.10 is above 2.8), or nothing when it holds
// none.
std::optional<std::string> NewestGimpProfile(const std::string& profilesFolder);

// The folder in a profile's gradients folder for a drawing's files: named
// after the drawing's file name without its extension (sunset.svg gives
// sunset) and its trailing dots and blanks, as Windows makes it, by
// PlainFileName's rules.
std::string GimpFolderFor(const std::string& profile, const std::string& drawingPath);
