#include "Tintaro.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
#include "element_tree.h"
#include "ggr_writer.h"
#include "inputs.h"
#include "line_reading.h"
#include "messages.h"
#include "platform.h"
#include "writers.h"
#include "xml_reading.h"

namespace {

constexpr const char* kSeparator = "===================================\n\n";

// A drawing with this many gradients leaves enough freed memory to be worth
// handing back at once.
constexpr std::size_t kLargeTree = 1000;

// Writes the gradients from the first not yet handed on; one wait after all
// of them if any of the drawing's failed, so the error can be read before a
// console window closes. The tree goes while the last files are being written.

bool ExportStage(c_xml root, Destination& destination, std::string_view path, std::size_t handed,
                 std::size_t failedBefore) {
    for (std::size_t i = handed; i < root.childs.size(); ++i) {
        CreateGGRFile(root, static_cast<std::int32_t>(i), destination, path);
    }
    const bool large = root.childs.size() >= kLargeTree;
    root = c_xml();
    if (large) os::ReturnFreedMemory();
    destination.writers.Finish();
    const bool allWritten = destination.failures == failedBefore;
    if (!allWritten) WaitForKey();
    return allWritten;
}

// After the line reading found nothing: what the XML reading would find,
// looking no further than the start of the file, so that a huge one costs
// no more than that.
std::string XmlHint(const char* path, const GradientKinds& kinds) {
    constexpr std::size_t kLookLimit = 16 * 1024 * 1024;
    InputFile file;
    if (!file.Open(path)) return {};
    try {
        GradientsRead read = ReadXmlGradients(file, kinds, kLookLimit);
        if (!file.Damage().empty()) return {};
        auto count = std::count_if(read.root.childs.begin(), read.root.childs.end(),
                                   [&kinds](const c_xml& gradient) { return kinds.Counts(gradient); });
        if (!read.fault.empty() || count == 0) return {};
        return std::string("; --xml reads ") + (read.cut ? "at least " : "") + std::to_string(count) +
               (count == 1 ? " gradient" : " gradients") + " from it";
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The root whose children are the gradients to export, read as the run
// asks; nothing when the drawing failed, its messages out and the wait over.
// Where nothing found further on can make the drawing fail (the line reading
// of a file not compressed), each gradient is told to early as soon as it
// is read, so that its file can be written meanwhile.
std::optional<c_xml> ReadGradients(const char* path, const RunSettings& settings, const c_xml::KeptChild& early) {
    const GradientKinds& kinds = settings.kinds;
    GradientsRead read;
    {
        InputFile file;
        auto onKept = [&file, &early](const c_xml& element, std::size_t index) {
            if (!file.Compressed()) early(element, index);
        };
        if (!file.Open(path)) {
            ReportCannotOpen(path);
        } else {
            read = settings.reading == Reading::Xml ? ReadXmlGradients(file, kinds)
                                                    : ReadLineGradients(file, kinds, onKept);
            if (!file.Damage().empty()) {
                ReportDamaged(path, file.Damage());
            } else if (!read.fault.empty()) {
                ReportNotWellFormed(path, read.fault);
            } else if (!read.blockFound) {
                ReportNoBlock(path, XmlHint(path, kinds));
            } else if (read.root.childs.empty()) {
                ReportNoGradient(path, settings.reading == Reading::Lines ? XmlHint(path, kinds) : std::string(),
                                 kinds.radial);
            } else {
                return std::move(read.root);
            }
        }
    }
    WaitForKey();
    return std::nullopt;
}

// The listing, each gradient in colour after its lines where asked.
void ListGradients(const c_xml& root, const RunSettings& settings) {
    ReportListing(root, [&settings](const c_xml& gradient) {
        if (!settings.preview) return;
        std::int32_t idIndex = gradient.FindValueIndex("id");
        if (idIndex < 0) return;  // no file, nothing to show
        const std::string& id = gradient.values[static_cast<std::size_t>(idIndex)].value;
        SayColoured(PreviewLine(GGRText(id, DecodeStops(gradient)), *settings.preview));
    });
}

// The messages of the files written while the drawing is read wait for its
// listing; however the reading ends, they are said.
class HeldMessages {
public:
    HeldMessages() = default;
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    // Left by an exception (memory ran out), the messages are said as far
    // as there is memory for them.
    ~HeldMessages() {
        try {
            Tell();
        } catch (const std::bad_alloc&) {}
    }
    void Start() { HoldConsole(); }
    // What comes next is said at once; what was held waits for Tell.
    void Stop() {
        for (HeldConsole::Piece& piece : StopHoldingConsole().pieces) stopped_.pieces.push_back(std::move(piece));
    }
    void Tell() {
        Stop();
        HeldConsole said = std::move(stopped_);
        stopped_ = HeldConsole();
        SayHeld(said);
    }

private:
    HeldConsole stopped_;
};

// said: whether anything of the drawing has reached the console, however it
// ends.
bool ExportGradients(const char* path, Destination& destination, const RunSettings& settings, bool& said) {
    const std::size_t failedBefore = destination.failures;
    std::size_t handed = 0;
    HeldMessages held;
    std::optional<c_xml> root = ReadGradients(path, settings, [&](const c_xml& element, std::size_t index) {
        if (handed == 0) held.Start();
        CreateGGRFile(element, static_cast<std::int32_t>(index), destination, path);
        handed = index + 1;
        said = true;  // its message, at the latest when the reading ends
    });
    held.Stop();
    if (root) {
        said = true;
        ListGradients(*root, settings);
    }
    held.Tell();
    if (!root) return false;
    return ExportStage(std::move(*root), destination, path, handed, failedBefore);
}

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

// Whether the argument is to be read as options: it starts with '-' (but is
// no lone "-") and names no file, which is converted like any other.
bool LooksLikeOptions(const std::string& argument) {
    std::error_code error;
    return argument.size() > 1 && argument[0] == '-' &&
           !std::filesystem::exists(std::filesystem::u8path(argument), error);
}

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
    Destinations(std::string prefix, WriterPool& writers) : prefix_(std::move(prefix)), writers_(writers) {}
    static Destinations InGimpProfile(std::string profile, WriterPool& writers) {
        Destinations destinations("", writers);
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
            destination = std::make_unique<Destination>(prefix, writers_);
        }
        return *destination;
    }

private:
    std::string prefix_;
    WriterPool& writers_;
    std::optional<std::string> gimpProfile_;
    std::map<std::string, std::unique_ptr<Destination>> byFolder_;
};

// A file's or a folder's drawings, each converted in turn; false when any failed.
bool ConvertNamed(const std::string& named, Destinations& destinations, const RunSettings& settings) {
    const NamedDrawings drawings = DrawingsNamedBy(named);
    if (drawings.emptyFolder) {
        ReportNoDrawings(named);
        WaitForKey();
        return false;
    }
    bool converted = true;
    for (const std::string& path : drawings.paths) {
        converted = ExportGradient(path.c_str(), destinations.For(path), settings) && converted;
    }
    return converted;
}

// A command-line argument: what it matches where the shell leaves wildcards
// to the program, as a shell would have given each, else itself.
bool ConvertArgument(const std::string& argument, Destinations& destinations, const RunSettings& settings) {
    if (!WildcardsLeftToProgram()) return ConvertNamed(argument, destinations, settings);
    bool converted = true;
    for (const std::string& named : ArgumentsMatching(argument)) {
        converted = ConvertNamed(named, destinations, settings) && converted;
    }
    return converted;
}

// A typed path is taken as it is on every platform: no shell expands it.
bool RunInteractive(const RunSettings& settings, Destinations& destinations) {
    WriteBanner();
    WritePrompt();
    bool converted = ConvertNamed(ReadConsoleWord(), destinations, settings);
    WaitForKey();
    return converted;
}

// How many colours standard output shows, where it shows any: a terminal
// that takes colour sequences, unless NO_COLOR asks for none.
std::optional<ColourDepth> TerminalColours() {
    const char* noColour = std::getenv("NO_COLOR");
    if ((noColour != nullptr && *noColour != '\0') || !os::StandardOutputIsTerminal() || !os::EnableTerminalColours()) {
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
    WriterPool writers(WriterPool::WritersToUse());
    Destinations destinations =
        gimpProfile
            ? Destinations::InGimpProfile(*gimpProfile, writers)
            : Destinations(outputPrefix.value_or(
                               interactive ? "" : ArgumentModePrefix(argc > 0 ? argv[0] : nullptr, installFolder)),
                           writers);
    bool converted = true;
    if (interactive) {
        converted = RunInteractive(settings, destinations);
    } else {
        for (const std::string& path : arguments.paths) {
            converted = ConvertArgument(path, destinations, settings) && converted;
        }
    }
    return converted ? 0 : 1;
}

}  // namespace

// A drawing too large for the memory there is ends its own run only.
bool ExportGradient(const char* path, Destination& destination, const RunSettings& settings) {
    bool said = false;
    try {
        return ExportGradients(path, destination, settings, said);
    } catch (const std::bad_alloc&) {
        // What the run held is released by now: there is room to say so,
        // once what was handed on is written and told.
        destination.writers.Finish();
        ReportOutOfMemory(path, said);
        WaitForKey();
        return false;
    }
}

Arguments ParseArguments(const std::vector<std::string>& arguments) { return ArgumentParser(arguments).Parse(); }

int TintaroMain(int argc, char* argv[], const std::string& installFolder) {
    PrepareProcess();
    StartConsole();
    int status = Run(argc, argv, installFolder);
    FinishConsole();
    return status;
}
