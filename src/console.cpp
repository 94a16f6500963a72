#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "platform.h"
#include "utf8.h"

namespace {

// The streams as the process got them: a test that captures one of them
// has taken it away from the descriptor it would share.
std::streambuf* const standardOutput = std::cout.rdbuf();
std::streambuf* const standardError = std::cerr.rdbuf();

// Where standard output stands in this run.
struct OutputState {
    bool printed = false;
    bool atLineStart = true;
    // A failure report ended standard output's line ahead of time.
    bool lineEndOwed = false;
    // The first error that writing standard output met, if any.
    int writeError = 0;
};
OutputState output;

// Where a write to standard output failed, why: errno then, as the stream
// leaves it.
void NoteWriteError() {
    if (output.writeError == 0 && (std::ferror(stdout) != 0 || std::cout.fail())) {
        output.writeError = errno != 0 ? os::PosixErrno(errno) : EIO;
    }
}

void FlushConsole() {
    errno = 0;
    std::cout.flush();
    std::fflush(stdout);
    NoteWriteError();
}

bool FlushEveryLine() {
    static const bool flush = os::StandardOutputIsWatched();
    return flush;
}

// The controls that change the direction of the text after them, and so the
// order in which a terminal shows what follows.
bool IsBidirectionalControl(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void AppendHex(std::string& text, char32_t code, int digits) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[code >> shift & 0xF];
}

// Label and text as the console shows them: drawing text escaped on a terminal.
void AppendConsoleText(std::string& out, std::string_view label, std::string_view text) {
    static const bool terminal = os::StandardOutputIsTerminal();
    out.append(label);
    if (terminal) {
        out += ForTerminal(text);
    } else {
        out.append(text);
    }
}

bool StreamsShared() {
    static const bool shared = os::StandardStreamsShared();
    return shared && std::cout.rdbuf() == standardOutput && std::cerr.rdbuf() == standardError;
}

}  // namespace

void StartConsole() { output = OutputState(); }

bool FinishConsole() {
    StartOnOwnLine();
    FlushConsole();
    os::RestoreTerminalColours();
    // A reader gone (| head) has what it asked for: that is no failure.
    if (output.writeError == 0 || output.writeError == EPIPE) return true;
    ReportFailure("standard output", std::generic_category().message(output.writeError));
    return false;
}

void Say(std::string_view text) {
    if (output.lineEndOwed && !text.empty() && text.front() == '\n') text.remove_prefix(1);
    if (text.empty()) return;
    output.lineEndOwed = false;
    errno = 0;
    std::cout << text;
    NoteWriteError();
    output.printed = true;
    output.atLineStart = text.back() == '\n';
}

void SayColoured(std::string_view text) {
    FlushConsole();
    os::MarkColoursOnTheWay(true);
    Say(text);
    FlushConsole();
    os::MarkColoursOnTheWay(false);
}

void StartOnOwnLine() {
    if (output.printed && !output.atLineStart) Say("\n");
}

void SayLines(std::string_view text) {
    Say(text);
    if (FlushEveryLine()) FlushConsole();
}

void LineEnd() {
    Say("\n");
    if (FlushEveryLine()) FlushConsole();
}

void ConsoleLine(std::string_view label, std::string_view text) {
    Say("\n");
    ConsoleText(label, text);
}

void ConsoleText(std::string_view label, std::string_view text) {
    std::string line;
    AppendConsoleText(line, label, text);
    Say(line);
    if (FlushEveryLine()) FlushConsole();
}

void AppendConsoleLine(std::string& out, std::string_view label, std::string_view text) {
    out += '\n';
    AppendConsoleText(out, label, text);
}

namespace {

// "tintaro: " and the line on standard error, on a line of its own where
// standard output shares the place.
void ReportLine(std::string_view line) {
    static const bool terminal = os::StandardErrorIsTerminal();
    if (StreamsShared() && !output.atLineStart) {
        Say("\n");
        output.lineEndOwed = true;
    }
    FlushConsole();
    std::cerr << "tintaro: " << ForStandardError(line, terminal) << '\n';
    std::cerr.flush();
}

}  // namespace

void ReportFailure(std::string_view subject, std::string_view what) {
    ReportLine(std::string(subject).append(": ").append(what));
}

void ReportFailureLine(std::string_view what) { ReportLine(what); }

void ReportUsageError(std::string_view message) {
    ReportLine(message);
    std::cerr << "Try 'tintaro --help'.\n";
    std::cerr.flush();
}

namespace {

// The text with its control characters shown; line ends and tabs by name
// where asked, and the bidirectional controls where asked.
std::string Escaped(std::string_view text, bool named, bool bidirectional) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Utf8Character character = DecodeUtf8(text, at, false);
        char32_t code = character.valid ? character.code : static_cast<unsigned char>(text[at]);
        const std::string_view name = code == '\n' ? "\\n" : code == '\r' ? "\\r" : code == '\t' ? "\\t" : "";
        if (named && !name.empty()) {
            shown.append(name);
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            AppendHex(shown.append("\\x"), code, 2);
        } else if (bidirectional && IsBidirectionalControl(code)) {
            AppendHex(shown.append("\\u"), code, 4);
        } else {
            shown.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return shown;
}

}  // namespace

std::string ForTerminal(std::string_view text) { return Escaped(text, false, true); }

std::string ForStandardError(std::string_view text, bool terminal) { return Escaped(text, true, terminal); }

void WaitForKey() {
    FlushConsole();
    if (!os::ConsoleClosesWithProgram()) return;
    StartOnOwnLine();
    Say("Nacisnij dowolny klawisz, aby zamknac (Press any key to close)\n");
    FlushConsole();
    os::WaitForConsoleKey();
}

// What a file manager pastes for a dropped file: the path in quotes, with a
// blank after it.
std::optional<std::string> ReadTypedPath() {
    FlushConsole();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string_view path = line;
        constexpr std::string_view kBlanks = " \t";
        path.remove_prefix(std::min(path.find_first_not_of(kBlanks), path.size()));
        path.remove_suffix(path.size() - (path.find_last_not_of(kBlanks) + 1));
        if (path.empty()) continue;
        if (path.size() >= 2 && (path.front() == '\'' || path.front() == '"') && path.back() == path.front()) {
            path = path.substr(1, path.size() - 2);
        }
        return os::TypedTextAsUtf8(std::string(path));
    }
    return std::nullopt;
}
