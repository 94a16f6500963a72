#include "Tintaro.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "case_folding.h"
#include "console.h"
#include "file_names.h"
#include "inputs.h"
#include "messages.h"
#include "platform.h"
#include "readers.h"
#include "writers.h"

namespace {

constexpr const char* kSeparator = "===================================\n\n";

void WriteBanner() {
    Say("PL: Program Tintaro utworzony przez\n zespol Tintaro przeznaczony do automatycznego eksportu\n"
        " gradientow zapisanych w pliku svg.\n ");
    LineEnd();
    Say("Licencja: MIT (zobacz plik LICENSE).\nKontakt: zgloszenia w repozytorium projektu.");
    LineEnd();
    LineEnd();
    Say("EN: Program Tintaro made by the Tintaro team\n"
        " designed to automatically export gradient stored in the svg file.\n ");
    LineEnd();
    Say("License: MIT (see the LICENSE file).\nContact: the project's issue tracker.");
    LineEnd();
    LineEnd();
    Say(kSeparator);
}

void WritePrompt() {
    Say("PL: Podaj, jesli laska lokalizacje i nazwe pliku svg, z ktorego program wyeksportuje gradienty"
        " do plikow zapisanych w folderze programu (nie uzywaj spacji): ");
    LineEnd();
    Say("EN: Enter, if grace location and file name for svg, whose program will export the gradients"
        " in to the files stored in the program folder (do not use spaces)");
}

// Where the files of the argument mode go: the program's folder, or the
// current one for a program started by its bare name or from the folder it
// was installed into, which is no place for a user's files.
std::string ArgumentModePrefix(const char* programPath, const std::string& installFolder) {
    std::string prefix = FolderPartOf(programPath);
    std::error_code error;
    if (!prefix.empty() && !installFolder.empty() &&
        std::filesystem::equivalent(std::filesystem::u8path(prefix), std::filesystem::u8path(installFolder), error)) {
        return {};
    }
    return prefix;
}

// Where the files of a run go: one folder for all of them, or, with --gimp,
// a folder for each drawing in GIMP's gradients folder, made where missing
// once its first file is written.
class Destinations {
public:
    // keepExisting: no file that was there before the run is replaced (-n).
    Destinations(std::string prefix, bool keepExisting) : prefix_(std::move(prefix)), keepExisting_(keepExisting) {}
    static Destinations InGimpProfile(std::string profile, bool keepExisting) {
        Destinations destinations("", keepExisting);
        destinations.gimpProfile_ = std::move(profile);
        return destinations;
    }

    // With --gimp: the gradients folder the run writes into.
    std::optional<std::string> GradientsFolder() const {
        if (!gimpProfile_) return std::nullopt;
        return FolderPrefix(*gimpProfile_) + "gradients";
    }

    // Folders are told apart as Windows tells them (NameKey): drawings whose
    // names differ in case only share the first one's folder, and keep their
    // files apart there, on both platforms.
    Destination& For(const std::string& drawingPath) {
        const std::string folder = gimpProfile_ ? GimpFolderFor(*gimpProfile_, drawingPath) : std::string();
        const std::string prefix = gimpProfile_ ? FolderPrefix(folder) : prefix_;
        std::unique_ptr<Destination>& destination = byFolder_[NameKey(prefix)];
        if (!destination) {
            destination = std::make_unique<Destination>(prefix, gimpProfile_.has_value(), keepExisting_, &textRoom_);
        }
        return *destination;
    }

private:
    std::string prefix_;
    bool keepExisting_;
    std::optional<std::string> gimpProfile_;
    std::map<std::string, std::unique_ptr<Destination>> byFolder_;
    TextRoom textRoom_;
};

// One file of a drawing as handed on: its id (none for a gradient without
// one, which has no file), its name, and the ticket of its write, or the
// error it met before it could be handed on.
struct HandedFile {
    std::optional<std::string> id;
    std::string name;
    std::optional<WriterPool::Ticket> ticket;
    std::error_code error;
};

// A drawing of the run, read, as far as its files are handed on and the
// console has been told of it.
struct ExportedDrawing {
    NamedDrawing named;
    DrawingRead::Outcome outcome = DrawingRead::Outcome::Gradients;
    std::string detail;
    Destination* destination = nullptr;
    std::string listing;            // the lines of the gradients handed on
    std::vector<HandedFile> files;  // in document order, as far as handed on
    bool allHanded = false;
    bool outOfMemory = false;   // making a batch of its files: those before it are written
    bool afterAnother = false;  // not the run's first drawing: starts a line of its own
    bool listed = false;        // its listing or its error is out
    std::size_t told = 0;       // messages out, of its files
    bool failed = false;

    bool Read() const { return !named.emptyFolder && outcome == DrawingRead::Outcome::Gradients; }
};

// The export stage, for a batch of the drawing's gradients: each one's file
// handed on to be written, under the name the destination chooses.
void ExportGradient(ExportedDrawing& drawing, GradientBatch batch, WriterPool& writers) {
    drawing.outOfMemory = drawing.outOfMemory || batch.outOfMemory;
    if (drawing.outOfMemory) return;
    drawing.listing += batch.listing;
    for (GradientFile& file : batch.files) {
        HandedFile& handed = drawing.files.emplace_back();
        handed.id = std::move(file.id);
        if (!handed.id) continue;
        const std::string stem = PlainFileName(*handed.id);
        try {
            Destination::Handed written = drawing.destination->Write(stem, std::move(file.text), writers);
            handed.name = std::move(written.name);
            handed.ticket = written.ticket;
        } catch (const std::bad_alloc&) {
            handed.name = stem + ".ggr";
            handed.error = std::make_error_code(std::errc::not_enough_memory);
        }
    }
}

// What could not be read, as its numbered error.
void ReportFailedDrawing(const ExportedDrawing& drawing, const RunSettings& settings) {
    const std::string path = drawing.named.Shown();
    const std::string& detail = drawing.detail;
    if (drawing.named.emptyFolder) return ReportNoDrawings(path);
    switch (drawing.outcome) {
        case DrawingRead::Outcome::CannotOpen:
            return ReportCannotOpen(path);
        case DrawingRead::Outcome::NoBlock:
            return ReportNoBlock(path, detail);
        case DrawingRead::Outcome::NoGradient:
            return ReportNoGradient();
        case DrawingRead::Outcome::NoGradientNotXml:
            return ReportNoGradientNotXml(path, detail, settings.kinds.radial);
        case DrawingRead::Outcome::NotWellFormed:
            return ReportNotWellFormed(path, detail);
        case DrawingRead::Outcome::OutOfMemory:
        case DrawingRead::Outcome::Cut:
            return ReportOutOfMemory(path, false);
        case DrawingRead::Outcome::Damaged:
            return ReportDamaged(path, detail);
        case DrawingRead::Outcome::Unreadable:
            return ReportUnreadable(path, detail);
        case DrawingRead::Outcome::Gradients:
        case DrawingRead::Outcome::Folder:
            return;
    }
}

// Tells the console of the drawing what is known: its error, or its listing
// once all its gradients are handed on, then each file's message in order,
// as far as the files are done, waiting for them where asked. A drawing any
// part of which failed waits for a key once it is all told, so that the
// error can be read before a console window closes; a key wait comes
// nowhere else in a drawing. True once the drawing is all told.
bool TellDrawing(ExportedDrawing& drawing, WriterPool& writers, const RunSettings& settings, bool wait) {
    if (!drawing.listed) {
        if (drawing.afterAnother && (!drawing.Read() || drawing.allHanded)) StartOnOwnLine();
        if (!drawing.Read()) {
            // A well-formed drawing without gradients is told so and waited
            // for, as an error is, but it is no failure.
            drawing.listed = true;
            drawing.failed = drawing.named.emptyFolder || drawing.outcome != DrawingRead::Outcome::NoGradient;
            ReportFailedDrawing(drawing, settings);
            WaitForKey();
            return true;
        }
        if (!drawing.allHanded) return false;
        drawing.listed = true;
        // Without all its gradients there is no listing to tell.
        if (!drawing.outOfMemory) {
            const std::string listing = ListingText(drawing.listing);
            if (settings.preview) {
                SayColoured(listing);
            } else {
                SayLines(listing);
            }
        }
        std::string().swap(drawing.listing);
    }
    for (; drawing.told < drawing.files.size(); ++drawing.told) {
        HandedFile& file = drawing.files[drawing.told];
        if (!file.id) {
            ReportNoId(drawing.named.Shown());
            continue;
        }
        if (file.ticket) {
            std::optional<std::error_code> outcome = writers.Outcome(*file.ticket, wait);
            if (!outcome) return false;
            file.error = *outcome;
            drawing.destination->files.Settle(file.name, !file.error);
            writers.Release(*file.ticket);
        }
        if (file.error) {
            ReportNotWritten(drawing.destination->prefix + file.name, drawing.named.Shown(), file.error);
            drawing.failed = true;
        } else {
            ReportCreated(*file.id, file.name);
        }
    }
    if (drawing.outOfMemory) {
        ReportOutOfMemory(drawing.named.Shown(), !drawing.files.empty());
        drawing.failed = true;
    }
    if (drawing.failed) WaitForKey();
    return true;
}

// A run's conversion: the drawings read ahead by the readers, taken in
// order: each one's files, made in batches, named and handed on to the
// writers, and each drawing told as far as its files are done.
class Conversion {
public:
    // folders: how a name that is a folder is gone through; without them
    // it cannot be opened, as a drawing.
    Conversion(Destinations& destinations, const RunSettings& settings, std::optional<DrawingList::Options> folders)
        : destinations_(destinations), settings_(settings), folders_(folders) {}

    // True when every drawing was converted.
    bool Run(ReaderPool::Source source) {
        Convert(std::move(source));
        Tell(true);
        return converted_;
    }

private:
    void Convert(ReaderPool::Source source);
    void Export(ReaderPool::Item item, ReaderPool& readers);
    void Tell(bool wait) {
        while (!exported_.empty() && TellDrawing(exported_.front(), writers_, settings_, wait)) {
            converted_ = converted_ && !exported_.front().failed;
            exported_.pop_front();
        }
    }

    Destinations& destinations_;
    const RunSettings& settings_;
    std::optional<DrawingList::Options> folders_;
    WriterPool writers_{WriterPool::WritersToUse()};
    std::deque<ExportedDrawing> exported_;
    bool converted_ = true;
    bool first_ = true;
};

void Conversion::Convert(ReaderPool::Source source) {
    ReaderPool readers(ReaderPool::ReadersToUse(), settings_, std::move(source));
    while (std::optional<ReaderPool::Item> item = readers.Next()) {
        if (item->outcome != DrawingRead::Outcome::Folder || !folders_) {
            if (item->outcome == DrawingRead::Outcome::Folder) item->outcome = DrawingRead::Outcome::CannotOpen;
            Export(std::move(*item), readers);
            continue;
        }
        // Its drawings in its place, read by readers of their own.
        DrawingList inFolder = DrawingList::InFolder(item->named.path, *folders_);
        Convert([&inFolder] { return inFolder.Next(); });
    }
}

void Conversion::Export(ReaderPool::Item item, ReaderPool& readers) {
    if (first_) {
        if (std::optional<std::string> gradients = destinations_.GradientsFolder()) ReportGimpFolder(*gradients);
    }
    ExportedDrawing& drawing = exported_.emplace_back();
    drawing.afterAnother = !first_;
    first_ = false;
    drawing.named = std::move(item.named);
    drawing.outcome = item.outcome;
    drawing.detail = std::move(item.detail);
    if (!drawing.Read()) return Tell(false);
    drawing.destination = &destinations_.For(drawing.named.Shown());
    for (std::size_t batch = 0; batch < item.batches; ++batch) {
        ExportGradient(drawing, readers.NextBatch(), writers_);
        // Telling may end the drawing once all is handed on: it is not
        // looked at after that.
        drawing.allHanded = batch + 1 == item.batches;
        Tell(false);
    }
}

// A source that gives the one drawing.
ReaderPool::Source OneDrawing(std::string path) {
    return [path = std::optional<std::string>(std::move(path))]() mutable -> std::optional<NamedDrawing> {
        if (!path) return std::nullopt;
        NamedDrawing named{std::move(*path), false};
        path.reset();
        return named;
    };
}

// A typed path is taken as it is on every platform: no shell expands it,
// and a folder is converted like one given as an argument. Gives the exit
// status.
int RunInteractive(const RunSettings& settings, Destinations& destinations, DrawingList::Options options) {
    WriteBanner();
    WritePrompt();
    std::optional<std::string> path = ReadTypedPath();
    if (!path) {
        // Said so, so that xargs without -r, given nothing, says something true.
        ReportFailureLine("no drawing named");
        WaitForKey();
        return 2;
    }
    options.expandWildcards = false;
    DrawingList typed({*path}, options);
    bool converted = Conversion(destinations, settings, options).Run([&typed] { return typed.Next(); });
    WaitForKey();
    return converted ? 0 : 1;
}

// The GIMP profile the files go into: the version asked for, else the
// newest; nothing, told, when there is none such.
std::optional<std::string> ChosenGimpProfile(const std::optional<std::string>& version) {
    const std::string profiles = GimpProfilesFolder();
    const std::vector<std::string> versions = GimpProfileVersions(profiles);
    if (versions.empty()) {
        ReportNoGimpProfile(profiles.empty() ? GimpProfilesFolderAsWritten() : profiles);
    } else if (!version) {
        return FolderPrefix(profiles) + versions.back();
    } else if (std::find(versions.begin(), versions.end(), *version) != versions.end()) {
        return FolderPrefix(profiles) + *version;
    } else {
        ReportNoGimpVersion(profiles, *version, versions);
    }
    WaitForKey();
    return std::nullopt;
}

// How many colours standard output shows, where it shows any: a terminal
// that takes colour sequences, unless NO_COLOR asks for none or TERM says it
// is dumb.
std::optional<ColourDepth> TerminalColours() {
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((noColour != nullptr && *noColour != '\0') || (term != nullptr && std::string_view(term) == "dumb") ||
        !os::StandardOutputIsTerminal() || !os::EnableTerminalColours()) {
        return std::nullopt;
    }
    const char* colourTerm = std::getenv("COLORTERM");
    std::string_view depth = colourTerm != nullptr ? colourTerm : "";
    return depth == "truecolor" || depth == "24bit" ? ColourDepth::TrueColour : ColourDepth::Palette256;
}

// The run itself; gives the exit status.
int Run(int argc, char* argv[], const std::string& installFolder) {
    const Arguments arguments = ParseArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (arguments.action) {
        case Arguments::Action::Help:
            Say(kUsage);
            return 0;
        case Arguments::Action::Version:
            Say("tintaro " TINTARO_VERSION "\n");
            return 0;
        case Arguments::Action::UsageError:
            ReportUsageError(arguments.usageError);
            WaitForKey();
            return 2;
        case Arguments::Action::Convert:
            break;
    }
    std::optional<std::string> outputPrefix;
    if (arguments.outputFolder) {
        if (!IsFolder(*arguments.outputFolder)) {
            ReportNoFolder(*arguments.outputFolder);
            WaitForKey();
            return 1;
        }
        outputPrefix = FolderPrefix(*arguments.outputFolder);
    }
    std::optional<std::string> gimpProfile;
    if (arguments.gimp) {
        gimpProfile = ChosenGimpProfile(arguments.gimpVersion);
        if (!gimpProfile) return 1;
    }
    std::ifstream listFile;
    DescriptorReader inputReader(arguments.filesFrom == "-" ? os::OpenStandardInput() : -1);
    std::istream input(&inputReader);
    std::optional<NameList> listed;
    if (arguments.filesFrom) {
        const bool fromInput = *arguments.filesFrom == "-";
        if (fromInput && std::find(arguments.paths.begin(), arguments.paths.end(), "-") != arguments.paths.end()) {
            ReportUsageError("standard input cannot give both the list of drawings and a drawing");
            WaitForKey();
            return 2;
        }
        if (!fromInput) listFile.open(std::filesystem::u8path(*arguments.filesFrom), std::ios::binary);
        // A folder opens on POSIX, and then reads as an empty list.
        if (!fromInput && (!listFile || IsFolder(*arguments.filesFrom))) {
            ReportFailure(*arguments.filesFrom, "cannot open the list of drawings");
            WaitForKey();
            return 2;
        }
        listed.emplace(fromInput ? input : listFile, arguments.nullSeparated);
    }
    RunSettings settings;
    settings.reading = arguments.reading;
    settings.kinds.radial = arguments.radial;
    if (arguments.preview) settings.preview = TerminalColours();
    const bool interactive = arguments.paths.empty() && !listed;
    // The program's folder in the argument mode, the current one in the
    // interactive mode, unless --output or --gimp say otherwise.
    Destinations destinations =
        gimpProfile
            ? Destinations::InGimpProfile(*gimpProfile, arguments.noClobber)
            : Destinations(outputPrefix.value_or(
                               interactive ? "" : ArgumentModePrefix(argc > 0 ? argv[0] : nullptr, installFolder)),
                           arguments.noClobber);
    const DrawingList::Options options{WildcardsLeftToProgram(), arguments.recursive};
    if (interactive) return RunInteractive(settings, destinations, options);
    DrawingList drawings(
        arguments.paths, options,
        listed ? DrawingList::MoreNames([&listed] { return listed->Next(); }) : DrawingList::MoreNames());
    return Conversion(destinations, settings, options).Run([&drawings] { return drawings.Next(); }) ? 0 : 1;
}

}  // namespace

bool ExportGradient(const char* path, const std::string& prefix, const RunSettings& settings) {
    Destinations destinations(prefix, false);
    return Conversion(destinations, settings, std::nullopt).Run(OneDrawing(path));
}

int TintaroMain(int argc, char* argv[], const std::string& installFolder) {
    PrepareProcess();
    StartConsole();
    int status = 1;
    try {
        status = Run(argc, argv, installFolder);
    } catch (const std::bad_alloc&) {
        // Outside any one drawing (its list, its messages): the run ends,
        // every file handed on written by then.
        ReportFailureLine("out of memory");
    }
    if (!FinishConsole() && status == 0) status = 1;
    return status;
}
