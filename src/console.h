// The console: standard output for the dialogue, standard error for the
// failures a caller must see, the key wait and the typed path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Called first by the entry point: nothing of this run is on the console yet.
void StartConsole();
// Called last: standard output ends with a line end if the run printed
// anything, and everything is out. False where writing it failed (a full
// disk, /dev/full; not a reader gone, as with | head), which is then told on
// standard error.
bool FinishConsole();

// The program's own text, as it stands.
void Say(std::string_view text);
// Text with colour sequences, shown at once: a signal that ends the program
// on the way leaves the terminal's colours as they were.
void SayColoured(std::string_view text);
// A line end, where standard output has text of this run and does not end
// with one already: what comes next starts a line.
void StartOnOwnLine();
// Text of whole lines, flushed where a reader watches the output line by line.
void SayLines(std::string_view text);
// A line feed, followed by a flush where a reader watches the output line by
// line: a terminal, a pipe or a socket. Into a file or /dev/null the text is
// written in large pieces; it is all flushed before every key wait, before the
// console read, before each failure report and at exit.
void LineEnd();
// Label and text. The text comes from a drawing or the command line: on a
// terminal or console it is shown as ForTerminal gives it.
void ConsoleText(std::string_view label, std::string_view text);
// A line end, then the same.
void ConsoleLine(std::string_view label, std::string_view text);
// The same appended to out, to be said later.
void AppendConsoleLine(std::string& out, std::string_view label, std::string_view text);

// One line on standard error, "tintaro: SUBJECT: WHAT", SUBJECT the file or
// folder it is about. Where standard output goes to the same place (a
// terminal, or 2>&1), the line stands on its own there: standard output's
// line is ended first, and the line end it writes next is the one added.
void ReportFailure(std::string_view subject, std::string_view what);

// A failure about no file in particular: "tintaro: WHAT" on standard error.
void ReportFailureLine(std::string_view what);

// A command line it cannot take, on standard error: "tintaro: MESSAGE",
// then how to get the help.
void ReportUsageError(std::string_view message);

// The text with each control character (the bytes below 0x20 and 0x7F,
// U+0080 to U+009F, and the bytes 0x80 to 0x9F of no UTF-8 character) shown
// as \xHH, and each bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) as \uHHHH, so that no drawing can drive the
// terminal that shows it or reorder what it shows.
std::string ForTerminal(std::string_view text);

// A line for standard error: every control character shown (\n, \r, \t by
// name, the rest as \xHH), so that one failure is one line whatever its path
// or id holds; on a terminal the bidirectional controls too.
std::string ForStandardError(std::string_view text, bool terminal);

// Waits for one key press at the console without echoing it, after a line
// that says so; standard input is never read. Returns at once, saying
// nothing, where the console does not go away with the program.
void WaitForKey();

// The path typed or dropped at the console: the first line of standard input
// that holds more than blanks, without its leading and trailing blanks and
// one pair of quotes (' or ") around it, of any length, as UTF-8; nothing
// when the input ends first.
std::optional<std::string> ReadTypedPath();
