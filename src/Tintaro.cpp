#include "Tintaro.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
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

constexpr const char* kUsage = "Tintaro " TINTARO_VERSION
                               "\n"
                               "PL: eksport gradientow z plikow svg do plikow GIMP (.ggr)\n"
                               "EN: exports the gradients of svg drawings as GIMP gradients (.ggr)\n"
                               "\n"
                               "  tintaro [OPTION]... FILE.svg|FILE.svgz|FOLDER...\n"
                               "    PL: zapisuje pliki .ggr w folderze programu (w biezacym, gdy program\n"
                               "        uruchomiono z PATH albo z folderu instalacji); FOLDER: jego pliki\n"
                               "        .svg i .svgz\n"
                               "    EN: writes the .ggr files into the program's folder (the current one\n"
                               "        when started from PATH or from the folder it is installed in);\n"
                               "        FOLDER: its .svg and .svgz files\n"
                               "  tintaro [OPTION]...\n"
                               "    PL: pyta o sciezke pliku svg i zapisuje pliki .ggr w biezacym folderze\n"
                               "    EN: asks for the path of an svg file and writes the .ggr files into\n"
                               "        the current folder\n"
                               "\n"
                               "  --xml          PL: czyta pliki jako XML, w dowolnym ukladzie: po ERROR nr. 2\n"
                               "                 albo dla rysunkow nie zapisanych przez edytor wektorowy\n"
                               "                 EN: reads the files as XML, in any layout: after ERROR nr. 2\n"
                               "                 or for drawings not saved by a vector editor\n"
                               "  --radial       PL: takze gradienty radialne   EN: radial gradients too\n"
                               "  --preview      PL: pokazuje kolory kazdego gradientu w terminalu\n"
                               "                 EN: shows each gradient's colours in the terminal\n"
                               "  -o, --output=DIR\n"
                               "                 PL: zapisuje pliki .ggr w folderze DIR\n"
                               "                 EN: writes the .ggr files into the folder DIR\n"
                               "  --gimp         PL: zapisuje je w folderze gradientow GIMP-a, w podfolderze\n"
                               "                 nazwanym jak rysunek (nie razem z --output)\n"
                               "                 EN: writes them into GIMP's gradients folder, in a subfolder\n"
                               "                 named after the drawing (not with --output)\n"
                               "  -h, --help     PL: ta pomoc                  EN: this help\n"
                               "  -V, --version  PL: wersja                    EN: the version\n"
                               "  --             PL: dalej same pliki          EN: only files follow\n"
                               "\n"
                               "PL: Kod wyjscia 0: wszystko przeksztalcone, 1: blad pliku (opis na stderr),\n"
                               "    2: bledne opcje\n"
                               "EN: Exit status 0: all converted, 1: a file failed (told on standard error),\n"
                               "    2: wrong options\n"
                               "PL: Wiecej: man tintaro albo README.md. EN: More: man tintaro or README.md.\n";

enum class OptionId { Xml, Radial, Preview, Gimp, Output, Help, Version };

struct OptionSpec {
    std::string_view name;
    char letter;  // '\0' for none
    bool takesFolder;
    OptionId id;
};

constexpr OptionSpec kOptions[] = {
    {"xml", '\0', false, OptionId::Xml},         {"radial", '\0', false, OptionId::Radial},
    {"preview", '\0', false, OptionId::Preview}, {"gimp", '\0', false, OptionId::Gimp},
    {"output", 'o', true, OptionId::Output},     {"help", 'h', false, OptionId::Help},
    {"version", 'V', false, OptionId::Version},
};

// By its whole name, or by a start that only one name has.
const OptionSpec* LongOption(std::string_view name) {
    const OptionSpec* found = nullptr;
    for (const OptionSpec& option : kOptions) {
        if (option.name == name) return &option;
        if (!name.empty() && option.name.substr(0, name.size()) == name) {
            if (found != nullptr) return nullptr;
            found = &option;
        }
    }
    return found;
}

const OptionSpec* ShortOption(char letter) {
    for (const OptionSpec& option : kOptions) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

// Whether the argument is to be read as options: it starts with '-' and is
// no lone "-", standard input's drawing. What the disk holds does not count,
// as for every GNU program: a drawing so named is given after "--" or as
// ./-name.
bool LooksLikeOptions(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

class ArgumentParser {
public:
    explicit ArgumentParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    Arguments Parse() {
        bool optionsEnded = false;
        while (next_ < arguments_.size() && parsed_.action == Arguments::Action::Convert) {
            const std::string& argument = arguments_[next_++];
            if (optionsEnded || !LooksLikeOptions(argument)) {
                parsed_.paths.push_back(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument[1] == '-') {
                ParseLong(argument);
            } else {
                ParseShort(argument);
            }
        }
        if (parsed_.action == Arguments::Action::Convert && parsed_.gimp && parsed_.outputFolder) {
            Refuse("options '--gimp' and '--output' exclude each other");
        }
        return parsed_;
    }

private:
    void ParseLong(const std::string& argument) {
        std::size_t equals = argument.find('=');
        const OptionSpec* option = LongOption(std::string_view(argument).substr(2, equals - 2));
        if (option == nullptr) return Refuse("unknown option '" + argument.substr(0, equals) + "'");
        if (equals == std::string::npos) return Apply(*option, option->takesFolder ? NextArgument() : std::nullopt);
        if (!option->takesFolder) return Refuse("option '--" + std::string(option->name) + "' takes no value");
        Apply(*option, argument.substr(equals + 1));
    }

    // -Vh, -oDIR, -o DIR.
    void ParseShort(const std::string& argument) {
        for (std::size_t at = 1; at < argument.size() && parsed_.action == Arguments::Action::Convert; ++at) {
            const OptionSpec* option = ShortOption(argument[at]);
            if (option == nullptr) return Refuse("unknown option '-" + argument.substr(at, 1) + "'");
            if (option->takesFolder) {
                return Apply(*option, at + 1 < argument.size() ? argument.substr(at + 1) : NextArgument());
            }
            Apply(*option, std::nullopt);
        }
    }

    std::optional<std::string> NextArgument() {
        if (next_ == arguments_.size()) return std::nullopt;
        return arguments_[next_++];
    }

    void Apply(const OptionSpec& option, const std::optional<std::string>& value) {
        switch (option.id) {
            case OptionId::Xml:
                parsed_.reading = Reading::Xml;
                break;
            case OptionId::Radial:
                parsed_.radial = true;
                break;
            case OptionId::Preview:
                parsed_.preview = true;
                break;
            case OptionId::Gimp:
                parsed_.gimp = true;
                break;
            case OptionId::Output:
                if (!value || value->empty()) return Refuse("option '--output' needs a folder");
                parsed_.outputFolder = *value;
                break;
            case OptionId::Help:
                parsed_.action = Arguments::Action::Help;
                break;
            case OptionId::Version:
                parsed_.action = Arguments::Action::Version;
                break;
        }
    }

    void Refuse(std::string message) {
        parsed_.action = Arguments::Action::UsageError;
        parsed_.usageError = std::move(message);
    }

    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
    Arguments parsed_;
};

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
// a folder for each drawing in GIMP's gradients folder, made where missing.
class Destinations {
public:
    explicit Destinations(std::string prefix) : prefix_(std::move(prefix)) {}
    static Destinations InGimpProfile(std::string profile) {
        Destinations destinations("");
        destinations.gimpProfile_ = std::move(profile);
        return destinations;
    }

    // Folders are told apart as Windows tells them (NameKey): drawings whose
    // names differ in case only share the first one's folder, and keep their
    // files apart there, on both platforms.
    Destination& For(const std::string& drawingPath) {
        const std::string folder = gimpProfile_ ? GimpFolderFor(*gimpProfile_, drawingPath) : std::string();
        const std::string prefix = gimpProfile_ ? FolderPrefix(folder) : prefix_;
        std::unique_ptr<Destination>& destination = byFolder_[NameKey(prefix)];
        if (!destination) {
            if (gimpProfile_) {
                std::error_code error;  // a folder not made shows as each file not written
                std::filesystem::create_directories(std::filesystem::u8path(folder), error);
            }
            destination = std::make_unique<Destination>(prefix);
        }
        return *destination;
    }

private:
    std::string prefix_;
    std::optional<std::string> gimpProfile_;
    std::map<std::string, std::unique_ptr<Destination>> byFolder_;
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
    const std::string& path = drawing.named.path;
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
            ReportNoId(drawing.named.path);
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
            ReportNotWritten(drawing.destination->prefix + file.name, drawing.named.path, file.error);
            drawing.failed = true;
        } else {
            ReportCreated(*file.id, file.name);
        }
    }
    if (drawing.outOfMemory) {
        ReportOutOfMemory(drawing.named.path, !drawing.files.empty());
        drawing.failed = true;
    }
    if (drawing.failed) WaitForKey();
    return true;
}

// The drawings of a run, read ahead by the readers, taken in order: each
// one's files, made in batches, named and handed on to the writers, and each
// drawing told as far as its files are done; true when every drawing was
// converted.
bool ConvertDrawings(ReaderPool::Source source, Destinations& destinations, const RunSettings& settings) {
    WriterPool writers(WriterPool::WritersToUse());
    ReaderPool readers(ReaderPool::ReadersToUse(), settings, std::move(source));
    std::deque<ExportedDrawing> exported;
    bool converted = true, first = true;
    auto tell = [&](bool wait) {
        while (!exported.empty() && TellDrawing(exported.front(), writers, settings, wait)) {
            converted = converted && !exported.front().failed;
            exported.pop_front();
        }
    };
    while (std::optional<ReaderPool::Item> item = readers.Next()) {
        ExportedDrawing& drawing = exported.emplace_back();
        drawing.afterAnother = !first;
        first = false;
        drawing.named = std::move(item->named);
        drawing.outcome = item->outcome;
        drawing.detail = std::move(item->detail);
        if (drawing.Read()) {
            drawing.destination = &destinations.For(drawing.named.path);
            for (std::size_t batch = 0; batch < item->batches; ++batch) {
                ExportGradient(drawing, readers.NextBatch(), writers);
                // Telling may end the drawing once all is handed on: it is
                // not looked at after that.
                drawing.allHanded = batch + 1 == item->batches;
                tell(false);
            }
        } else {
            tell(false);
        }
    }
    tell(true);
    return converted;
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
int RunInteractive(const RunSettings& settings, Destinations& destinations) {
    WriteBanner();
    WritePrompt();
    std::optional<std::string> path = ReadTypedPath();
    if (!path) {
        // Said so, so that xargs without -r, given nothing, says something true.
        ReportFailureLine("no drawing named");
        WaitForKey();
        return 2;
    }
    DrawingList typed({*path}, false);
    bool converted = ConvertDrawings([&typed] { return typed.Next(); }, destinations, settings);
    WaitForKey();
    return converted ? 0 : 1;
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
        const std::string profiles = GimpProfilesFolder();
        gimpProfile = NewestGimpProfile(profiles);
        if (!gimpProfile) {
            ReportNoGimpProfile(profiles.empty() ? GimpProfilesFolderAsWritten() : profiles);
            WaitForKey();
            return 1;
        }
    }
    RunSettings settings;
    settings.reading = arguments.reading;
    settings.kinds.radial = arguments.radial;
    if (arguments.preview) settings.preview = TerminalColours();
    const bool interactive = arguments.paths.empty();
    // The program's folder in the argument mode, the current one in the
    // interactive mode, unless --output or --gimp say otherwise.
    Destinations destinations =
        gimpProfile ? Destinations::InGimpProfile(*gimpProfile)
                    : Destinations(outputPrefix.value_or(
                          interactive ? "" : ArgumentModePrefix(argc > 0 ? argv[0] : nullptr, installFolder)));
    if (interactive) return RunInteractive(settings, destinations);
    DrawingList drawings(arguments.paths);
    return ConvertDrawings([&drawings] { return drawings.Next(); }, destinations, settings) ? 0 : 1;
}

}  // namespace

bool ExportGradient(const char* path, const std::string& prefix, const RunSettings& settings) {
    Destinations destinations(prefix);
    return ConvertDrawings(OneDrawing(path), destinations, settings);
}

Arguments ParseArguments(const std::vector<std::string>& arguments) { return ArgumentParser(arguments).Parse(); }

int TintaroMain(int argc, char* argv[], const std::string& installFolder) {
    PrepareProcess();
    StartConsole();
    int status = Run(argc, argv, installFolder);
    if (!FinishConsole() && status == 0) status = 1;
    return status;
}
