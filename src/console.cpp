#include "console.h"

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>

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
};
OutputState output;

void FlushConsole() {
    std::cout.flush();
    std::fflush(stdout);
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

void FinishConsole() {
    if (output.printed && !output.atLineStart) Say("\n");
    FlushConsole();
    os::RestoreTerminalColours();
}

void Say(std::string_view text) {
    if (output.lineEndOwed && !text.empty() && text.front() == '\n') text.remove_prefix(1);
    if (text.empty()) return;
    output.lineEndOwed = false;
    std::cout << text;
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
    std::cerr << "tintaro: " << (terminal ? ForTerminal(line) : std::string(line)) << '\n';
    std::cerr.flush();
}

}  // namespace

void ReportFailure(std::string_view subject, std::string_view what) {
    ReportLine(std::string(subject).append(": ").append(what));
}

void ReportUsageError(std::string_view message) {
    ReportLine(message);
    std::cerr << "Try 'tintaro --help'.\n";
    std::cerr.flush();
}

std::string ForTerminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Utf8Character character = DecodeUtf8(text, at, false);
        char32_t code = character.valid ? character.code : static_cast<unsigned char>(text[at]);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            AppendHex(shown.append("\\x"), code, 2);
        } else if (IsBidirectionalControl(code)) {
            AppendHex(shown.append("\\u"), code, 4);
        } else {
            shown.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return shown;
}

void WaitForKey() {
    FlushConsole();
    os::WaitForConsoleKey();
}

std::string ReadConsoleWord() {
    FlushConsole();
    char typed[256] = {};
    std::cin >> std::setw(sizeof typed) >> typed;
    return os::TypedTextAsUtf8(typed);
}
