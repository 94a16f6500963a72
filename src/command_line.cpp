/*
 * Turns a list of arguments into one Arguments value and holds the help text in Polish and
 * English. ParseArguments runs an ArgumentParser over the list once, left to right, sorting
 * arguments into paths, the "--" marker, long options and clusters of short ones. Both option
 * forms find their row in kOptions and end in Apply, which stores the setting in the result. The
 * result's action also steers the walk: once it is no longer Convert, after help, version or an
 * error, no further argument is read. Errors are returned as text in the result; nothing is
 * printed here.
 */
#include "command_line.h"

#include <string_view>
#include <utility>

// TINTARO_VERSION is joined to its neighbours as adjacent literals, so it must be a macro that
// expands to a string literal. The options are written out by hand: a change to kOptions has to be
// repeated here.
const char* const kUsage = "Tintaro " TINTARO_VERSION
                           "\n"
                           "PL: eksport gradientow z plikow svg do plikow GIMP (.ggr)\n"
                           "EN: exports the gradients of svg drawings as GIMP gradients (.ggr)\n"
                           "\n"
                           "  tintaro [OPTION]... FILE.svg|FILE.svgz|FOLDER|-...\n"
                           "    PL: zapisuje pliki .ggr w folderze programu (w biezacym, gdy program\n"
                           "        uruchomiono z PATH albo z folderu instalacji); FOLDER: jego pliki\n"
                           "        .svg i .svgz; -: rysunek ze standardowego wejscia\n"
                           "    EN: writes the .ggr files into the program's folder (the current one\n"
                           "        when started from PATH or from the folder it is installed in);\n"
                           "        FOLDER: its .svg and .svgz files; -: a drawing on standard input\n"
                           "  tintaro [OPTION]...\n"
                           "    PL: pyta o sciezke pliku svg i zapisuje pliki .ggr w biezacym folderze\n"
                           "    EN: asks for the path of an svg file and writes the .ggr files into\n"
                           "        the current folder\n"
                           "\n"
                           "  -o, --output=DIR\n"
                           "                 PL: zapisuje pliki .ggr w folderze DIR\n"
                           "                 EN: writes the .ggr files into the folder DIR\n"
                           "  -n, --no-clobber\n"
                           "                 PL: nie zastepuje plikow, ktore juz byly (te same bajty: ten\n"
                           "                 plik, inne: NAZWA-2.ggr...); ponowny przebieg nic nie dodaje\n"
                           "                 EN: replaces no file that was there before (the same bytes:\n"
                           "                 that file, others: NAME-2.ggr...); a re-run adds nothing\n"
                           "  -r, --recursive\n"
                           "                 PL: FOLDER razem z podfolderami (bez ukrytych i dowiazan)\n"
                           "                 EN: FOLDER with its subfolders (not hidden ones, no links)\n"
                           "  -T, --files-from=FILE\n"
                           "                 PL: po rysunkach z wiersza polecen takze te wymienione w FILE,\n"
                           "                 po jednym w wierszu (-: standardowe wejscie), ile by ich bylo\n"
                           "                 EN: after the command line's drawings those named in FILE, one\n"
                           "                 a line (-: standard input), in one run however many\n"
                           "  -0, --null     PL: nazwy w FILE zakonczone znakiem NUL (find -print0)\n"
                           "                 EN: the names in FILE end with a NUL (find -print0)\n"
                           "  --gimp[=VERSION]\n"
                           "                 PL: zapisuje je w folderze gradientow GIMP-a (najnowszego albo\n"
                           "                 VERSION: --gimp=2.10), w podfolderze nazwanym jak rysunek\n"
                           "                 EN: writes them into GIMP's gradients folder (the newest\n"
                           "                 profile's, or VERSION's: --gimp=2.10), a subfolder per drawing\n"
                           "  --xml          PL: czyta wszystkie rysunki jako XML (takze gradienty poza\n"
                           "                 definicjami)\n"
                           "                 EN: reads every drawing as XML (gradients outside the\n"
                           "                 definitions too)\n"
                           "  --radial       PL: takze gradienty radialne   EN: radial gradients too\n"
                           "  --preview      PL: pokazuje kolory kazdego gradientu w terminalu\n"
                           "                 EN: shows each gradient's colours in the terminal\n"
                           "  -h, --help     PL: ta pomoc                  EN: this help\n"
                           "  -V, --version  PL: wersja                    EN: the version\n"
                           "  --             PL: dalej same pliki          EN: only files follow\n"
                           "\n"
                           "PL: Przyklady  EN: Examples\n"
                           "  tintaro -r -o out ~/art\n"
                           "    PL: kazdy rysunek w ~/art i jego podfolderach, pliki .ggr do out\n"
                           "    EN: every drawing in ~/art and its subfolders, the .ggr files into out\n"
                           "  find ~/art -name '*.svg' -print0 | tintaro -0 -T - -o out\n"
                           "    PL: rysunki, ktore znalazl find, w jednym przebiegu (bez xargs)\n"
                           "    EN: the drawings find found, in one run (no xargs)\n"
                           "  tintaro -n -r -o out ~/art\n"
                           "    PL: znowu: pliki w out zostaja, dochodza tylko zmienione gradienty\n"
                           "    EN: again: out's files stay, only the gradients that changed are added\n"
                           "\n"
                           "PL: Kod wyjscia 0: wszystko przeksztalcone, 1: blad pliku (opis na stderr),\n"
                           "    2: bledne opcje\n"
                           "EN: Exit status 0: all converted, 1: a file failed (told on standard error),\n"
                           "    2: wrong options\n"
                           "PL: Wiecej: man tintaro albo README.md. EN: More: man tintaro or README.md.\n";

namespace {

// A new option needs an id here, a row in kOptions, a case in Apply and its lines in kUsage.
// Apply's switch has no default, so a compiler that warns about unhandled enumerators can point
// out a forgotten case.
enum class OptionId { Xml, Radial, Preview, Gimp, Output, Recursive, FilesFrom, Null, NoClobber, Help, Version };

// Whether an option takes a value: never, always, or only after '='.
enum class Value { None, Required, Optional };

struct OptionSpec {
    // Without the leading dashes, which ParseLong cuts off before it looks the name up.
    std::string_view name;
    char letter;  // '\0' for none
    Value value;
    OptionId id;
};

// Both lookups walk the rows in order and take the first exact match, so names and letters must
// stay unique.
constexpr OptionSpec kOptions[] = {
    {"xml", '\0', Value::None, OptionId::Xml},
    {"radial", '\0', Value::None, OptionId::Radial},
    {"preview", '\0', Value::None, OptionId::Preview},
    {"gimp", '\0', Value::Optional, OptionId::Gimp},
    {"output", 'o', Value::Required, OptionId::Output},
    {"recursive", 'r', Value::None, OptionId::Recursive},
    {"files-from", 'T', Value::Required, OptionId::FilesFrom},
    {"null", '0', Value::None, OptionId::Null},
    {"no-clobber", 'n', Value::None, OptionId::NoClobber},
    {"help", 'h', Value::None, OptionId::Help},
    {"version", 'V', Value::None, OptionId::Version},
};

// By its whole name, or by a start that only one name has.
const OptionSpec* LongOption(std::string_view name) {
    const OptionSpec* found = nullptr;
    for (const OptionSpec& option : kOptions) {
        if (option.name == name) return &option;
        // An empty name, as in "--=x", would be a start of every row, so it is kept out. substr
        // stops at the end of a shorter option name, so typed text longer than the name compares
        // unequal.
        if (!name.empty() && option.name.substr(0, name.size()) == name) {
            // A second match makes the start ambiguous: "--r" fits radial and recursive and is
            // refused like an unknown name, while "--ra" finds radial. Leaving before the later
            // rows are compared whole relies on no option name being the start of another.
            if (found != nullptr) return nullptr;
            found = &option;
        }
    }
    return found;
}

// Letters are compared with their case: 'V' is the version, 'v' is unknown.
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

// Good for one Parse: the position and the result are members that are never reset, shared by the
// methods so that an option can take its value from the list.
class ArgumentParser {
public:
    explicit ArgumentParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    Arguments Parse() {
        bool optionsEnded = false;
        while (next_ < arguments_.size() && parsed_.action == Arguments::Action::Convert) {
            const std::string& argument = arguments_[next_++];
            // After "--" even "-n" or another "--" is a path. Before it, a lone "-" and an empty
            // argument are paths too, so the branches below can rely on a second character.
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
        // Tested after the loop so that the two options may come in either order, and only while
        // the action is still Convert, so that help, version or an earlier error is not
        // overwritten.
        if (parsed_.action == Arguments::Action::Convert && parsed_.gimp && parsed_.outputFolder) {
            Refuse("options '--gimp' and '--output' exclude each other");
        }
        return parsed_;
    }

private:
    void ParseLong(const std::string& argument) {
        std::size_t equals = argument.find('=');
        // For "--gimp=2.10" equals is 6, which leaves four characters, "gimp". Without '=' it is
        // npos, and npos - 2 is still larger than any argument, so substr runs to the end.
        const OptionSpec* option = LongOption(std::string_view(argument).substr(2, equals - 2));
        if (option == nullptr) return Refuse("unknown option '" + argument.substr(0, equals) + "'");
        if (equals == std::string::npos) {
            // Only a required value is taken from the next argument. In "--gimp 2.10" the version
            // is not attached, so 2.10 is read as a path.
            return Apply(*option, option->value == Value::Required ? NextArgument() : std::nullopt);
        }
        // Even an empty value, as in "--xml=", is refused. The message gives the full name from
        // the table, also when the option was shortened.
        if (option->value == Value::None) return Refuse("option '--" + std::string(option->name) + "' takes no value");
        Apply(*option, argument.substr(equals + 1));
    }

    // -Vh, -oDIR, -o DIR, -rT LIST.
    void ParseShort(const std::string& argument) {
        // The action is tested for each letter because Apply may end the run within a cluster: in
        // "-Vh" the version wins and the h is not read.
        for (std::size_t at = 1; at < argument.size() && parsed_.action == Arguments::Action::Convert; ++at) {
            const OptionSpec* option = ShortOption(argument[at]);
            if (option == nullptr) return Refuse("unknown option '-" + argument.substr(at, 1) + "'");
            if (option->value == Value::Required) {
                // The rest of the cluster is the value, whatever it holds: "-on" names the folder
                // n and does not set no-clobber. In "-rT LIST" nothing follows the T, so LIST is
                // taken from the list.
                return Apply(*option, at + 1 < argument.size() ? argument.substr(at + 1) : NextArgument());
            }
            Apply(*option, std::nullopt);
        }
    }

    // Moves the same position Parse uses, so a value is not read again as a path. It is taken even
    // if it starts with '-'. At the end of the list the result is empty, which Apply turns into an
    // error.
    std::optional<std::string> NextArgument() {
        if (next_ == arguments_.size()) return std::nullopt;
        return arguments_[next_++];
    }

    // Missing and empty values are refused here, once for long and short forms. A repeated option
    // simply overwrites: after "-o a -o b" the folder is b.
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
                // No value at all is allowed and differs from the empty one of "--gimp=". It is
                // stored as it came, so a later plain "--gimp" clears the version of an earlier
                // one.
                if (value && value->empty()) return Refuse("option '--gimp=' needs a version");
                parsed_.gimp = true;
                parsed_.gimpVersion = value;
                break;
            case OptionId::Output:
                if (!value || value->empty()) return Refuse("option '--output' needs a folder");
                parsed_.outputFolder = *value;
                break;
            case OptionId::Recursive:
                parsed_.recursive = true;
                break;
            case OptionId::FilesFrom:
                if (!value || value->empty()) return Refuse("option '--files-from' needs a file");
                parsed_.filesFrom = *value;
                break;
            case OptionId::Null:
                parsed_.nullSeparated = true;
                break;
            case OptionId::NoClobber:
                parsed_.noClobber = true;
                break;
            case OptionId::Help:
                parsed_.action = Arguments::Action::Help;
                break;
            case OptionId::Version:
                parsed_.action = Arguments::Action::Version;
                break;
        }
    }

    // Changing the action stops the loops in Parse and ParseShort, so the first error is the one
    // reported. Callers write "return Refuse(...)" to skip the rest of their own work.
    void Refuse(std::string message) {
        parsed_.action = Arguments::Action::UsageError;
        parsed_.usageError = std::move(message);
    }

    // A reference, not a copy: the list must outlive the parser.
    const std::vector<std::string>& arguments_;
    // The first argument not yet read, already past the one being handled.
    std::size_t next_ = 0;
    Arguments parsed_;
};

}  // namespace

// The list must not include the program's name: its first element is parsed like the others and
// would become a path.
Arguments ParseArguments(const std::vector<std::string>& arguments) { return ArgumentParser(arguments).Parse(); }
