// The files of a run: their names, made from the gradients' ids by the same
// rules on every platform and never the same twice in a run, and writing them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform.h"
#include "writers.h"

// The id made into a file name that means the same on Windows and POSIX: the
// bytes Windows refuses (/ \ : < > " | ? * and control bytes) and those of no
// well-formed UTF-8 character become '_', so the file stays in the target
// folder under the same name everywhere; a device name (NUL, con.x, COM1 ...),
// an empty name or one starting with '.' gets a '_' in front.
std::string PlainFileName(std::string_view id);

// Room for the texts the run's folders keep of the files compared, shared
// by them all, so that a run over any number of folders holds a bounded
// amount.
struct TextRoom {
    std::size_t bytesLeft = 16 << 20;
};

// The names one run has handed on to be written into one folder, so that no
// gradient of the run takes the place of an earlier one. Names are compared
// as Windows compares them (NameKey: Unicode case folded), so that both
// platforms make the same files and no two files in flight are one file on
// Windows. A name once handed on stays the run's, written or not, so that no
// choice depends on when a write ends. With keepExisting, a file that was
// there before the run is the run's too, as it is: never replaced, and the
// file of a gradient of the same bytes.
class WrittenFiles {
public:
    // With room, the texts of files compared are kept while it lasts (Same).
    explicit WrittenFiles(bool keepExisting = false, TextRoom* room = nullptr)
        : keepExisting_(keepExisting), room_(room) {}

    // Where a file of that text goes, and whether the run has it there
    // already, so that it stays as it is.
    struct Place {
        std::string name;
        bool alreadyWritten = false;
        std::size_t content = 0;  // the text's hash and size, for Remember
    };

    // Among STEM.ggr, STEM-2.ggr, STEM-3.ggr, ...: the first that the run
    // wrote with the same bytes or has not handed on at all (with
    // keepExisting: that held the same bytes before the run, or neither
    // holds nor held anything). A file of the same bytes still being written
    // is waited for, alone.
    Place Choose(const std::string& stem, const std::string& text, const OutputFolder& folder, WriterPool& pool);
    // The place chosen, taken before it is handed on to be written, so that
    // nothing can fail after: then the ticket of its write.
    void Remember(const Place& place);
    void Track(WriterPool::Ticket ticket);
    // What became of a file handed on: learnt before its outcome is released.
    void Settle(const std::string& name, bool written);

private:
    struct Handed {
        std::string name;  // as written
        bool written = false;
        std::optional<WriterPool::Ticket> pending;  // while its outcome is not known
        std::optional<std::string> text;            // where there was room for it
    };
    // Takes a file that was there before the run as the run's: true where
    // there was one.
    bool TakeExisting(const std::string& name, const OutputFolder& folder);
    // The text, where there is room for it.
    std::optional<std::string> Kept(const std::string& text);
    // Whether the file holds the text: compared with the text kept, else with
    // the file itself, whose text is then kept where it holds it.
    bool Same(Handed& earlier, const std::string& text, const OutputFolder& folder);

    bool keepExisting_;
    TextRoom* room_;
    // By the name's NameKey.
    std::unordered_map<std::string, Handed> handed_;
    Handed* remembered_ = nullptr;  // the last, for its ticket
    // The names by their texts' hash and size: Same settles a match.
    std::unordered_map<std::size_t, std::vector<std::string>> byContent_;
    // For each stem, case folded, the number below which every name of its
    // sequence has been handed on, so that a stem given many times is
    // named in linear time.
    std::unordered_map<std::string, unsigned> firstFree_;
};

// Where the files of a run go: the folder, as a prefix for the messages and
// held open for all of them from the first file on, and what the run has
// handed on there. With makeFolder, the folder is made (where missing) at
// the first file, so that a drawing that gives none leaves no folder.
struct Destination {
    explicit Destination(const std::string& folderPrefix, bool makeFolder = false, bool keepExisting = false,
                         TextRoom* room = nullptr);
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    std::string prefix;
    bool makeFolder;
    std::optional<OutputFolder> folder;
    WrittenFiles files;

    // Hands the text on to be written as the file WrittenFiles chooses for
    // the stem, unless the run has it there already (no ticket then).
    struct Handed {
        std::string name;
        std::optional<WriterPool::Ticket> ticket;
    };
    Handed Write(const std::string& stem, std::string text, WriterPool& pool);
};

// The versions of GIMP's profiles in the folder that holds them, lowest
// first (2.8 before 2.10): the folders named as versions.
std::vector<std::string> GimpProfileVersions(const std::string& profilesFolder);
// The newest of them, as its folder, or nothing when it holds none.
std::optional<std::string> NewestGimpProfile(const std::string& profilesFolder);

// The folder in a profile's gradients folder for a drawing's files: named
// after the drawing's file name without its extension (sunset.svg gives
// sunset) and its trailing dots and blanks, as Windows makes it, by
// PlainFileName's rules.
std::string GimpFolderFor(const std::string& profile, const std::string& drawingPath);
