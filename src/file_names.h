// The files of a run: their names, made from the gradients' ids by the same
// rules on every platform and never the same twice in a run, and writing them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform.h"

// The id made into a file name that means the same on Windows and POSIX: the
// bytes Windows refuses (/ \ : < > " | ? * and control bytes) and those of no
// well-formed UTF-8 character become '_', so the file stays in the target
// folder under the same name everywhere; a device name (NUL, con.x, COM1 ...),
// an empty name or one starting with '.' gets a '_' in front.
std::string PlainFileName(std::string_view id);

// The files one run has written into one folder, so that no gradient of the
// run takes the place of an earlier one. Names are compared ASCII
// case-insensitively, as Windows compares them, so that both platforms make
// the same files.
class WrittenFiles {
public:
    // Where a file of that text goes, and whether this run wrote it there
    // already, so that it stays as it is.
    struct Place {
        std::string name;
        bool alreadyWritten = false;
    };
    struct Written {
        std::string name;  // as written
        std::size_t hash = 0;
        std::size_t size = 0;
    };
    // By the name in lower case.
    std::unordered_map<std::string, Written> written;

    // Among STEM.ggr, STEM-2.ggr, STEM-3.ggr, ...: the one this run wrote with
    // the same bytes, else the first one it has not written.
    Place Choose(const std::string& stem, const std::string& text, const OutputFolder& folder) const;
    void Remember(const std::string& name, const std::string& text);
};

// Where the files of a run go: the folder, as a prefix for the messages and
// held open for all of them, and what the run has written there.
struct Destination {
    explicit Destination(const std::string& folderPrefix) : prefix(folderPrefix), folder(folderPrefix) {}

    std::string prefix;
    OutputFolder folder;
    WrittenFiles files;

    // The file a text went to, and what went wrong, if anything.
    struct Written {
        std::string name;
        std::error_code error;
    };
    // Writes the text as the file WrittenFiles chooses for the stem, unless
    // the run wrote it there already.
    Written Write(const std::string& stem, const std::string& text);
};

// The newest of GIMP's profiles in the folder that holds them: the folder
// named as the highest version (2.10 is above 2.8), or nothing when it holds
// none.
std::optional<std::string> NewestGimpProfile(const std::string& profilesFolder);

// The folder in a profile's gradients folder for a drawing's files: named
// after the drawing's file name without its extension (sunset.svg gives
// sunset), by PlainFileName's rules.
std::string GimpFolderFor(const std::string& profile, const std::string& drawingPath);
