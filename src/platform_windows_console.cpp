// The platform layer on Windows: the console streams, the console-control
// handler, colours and the key wait, the console devices, and threads.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "platform.h"
#include "temporaries.h"
#include "utf8.h"

namespace {

// How many bytes at the end of the text begin a character whose other bytes
// are still to come.
std::size_t UnfinishedCharacter(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

bool WriteToConsole(HANDLE console, std::wstring_view text) {
    constexpr std::size_t kPiece = 8192;  // what every console takes in one call
    while (!text.empty()) {
        std::size_t size = std::min(text.size(), kPiece);
        if (size < text.size() && IS_HIGH_SURROGATE(text[size - 1])) --size;  // a pair stays whole
        DWORD written = 0;
        if (WriteConsoleW(console, text.data(), static_cast<DWORD>(size), &written, nullptr) == 0 || written == 0) {
            return false;
        }
        text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
}

// The program writes UTF-8; a console shows bytes in its own code page (437,
// 852, ...), so text bound for a console goes to it as UTF-16 instead, with
// CR LF line ends as the C library's text mode writes them. Each piece goes
// out as it comes, as it did through the C library's unbuffered console
// stream; only a character split between two pieces waits for its last bytes.
class ConsoleOutput : public std::streambuf {
public:
    explicit ConsoleOutput(HANDLE console) : console_(console) { setp(bytes_, bytes_ + sizeof bytes_); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        std::streamsize put = std::streambuf::xsputn(text, size);
        return sync() == 0 ? put : 0;
    }

    int sync() override {
        std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        std::size_t held = UnfinishedCharacter(pending);
        std::u16string units = Utf16FromUtf8(pending.substr(0, pending.size() - held));
        std::wstring text;
        text.reserve(units.size() + units.size() / 16);
        for (char16_t unit : units) {
            if (unit == u'\n') text += L'\r';
            text += static_cast<wchar_t>(unit);
        }
        bool written = WriteToConsole(console_, text);
        std::memmove(bytes_, pptr() - held, held);
        setp(bytes_, bytes_ + sizeof bytes_);
        pbump(static_cast<int>(held));
        return written ? 0 : -1;
    }

private:
    HANDLE console_;
    char bytes_[4096];
};

void ShowOnConsole(std::ostream& stream, DWORD handle) {
    HANDLE console = GetStdHandle(handle);
    DWORD mode = 0;
    // Never freed: the streams are flushed once more after every destructor.
    if (GetConsoleMode(console, &mode) != 0) stream.rdbuf(new ConsoleOutput(console));
}

// Set up before any other part of the program starts, as the console layer
// takes the stream buffers it finds then for the process's own.
struct ConsoleStreams {
    std::ios_base::Init streamsMade;  // std::cout and std::cerr exist from here on
    ConsoleStreams() {
        ShowOnConsole(std::cout, STD_OUTPUT_HANDLE);
        ShowOnConsole(std::cerr, STD_ERROR_HANDLE);
    }
};
__attribute__((init_priority(101))) ConsoleStreams consoleStreams;

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// The console's output mode before colour sequences were switched on, given
// back at the end; and whether colour sequences are on their way.
DWORD savedOutputMode = 0;
std::atomic<bool> outputModeChanged{false};
std::atomic<bool> coloursOnTheWay{false};

void GiveBackOutputMode() {
    if (outputModeChanged.exchange(false)) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), savedOutputMode);
}

// Ctrl-C, Ctrl-Break, a closed console window, a log-off: every temporary
// goes and the console gets its colours and mode back, then Windows ends the
// program as it would have. The handler runs on a thread of its own.
BOOL WINAPI RemoveTemporariesOnControl(DWORD) {
    ProcessTemporaries().RemoveAll(HandlerRuns::OnAThreadOfItsOwn);
    if (coloursOnTheWay.load()) {
        DWORD written = 0;
        WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "\x1b[0m", 4, &written, nullptr);
    }
    GiveBackOutputMode();
    return FALSE;
}

// Which file the handle leads to: its volume and its number there.
bool FileIdentity(HANDLE file, FILE_ID_INFO& id) {
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) != 0) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0) return false;
    id = FILE_ID_INFO{};
    id.VolumeSerialNumber = info.dwVolumeSerialNumber;
    const DWORD index[] = {info.nFileIndexLow, info.nFileIndexHigh};
    std::memcpy(&id.FileId, index, sizeof index);
    return true;
}

}  // namespace

void os::ReturnFreedMemory() {}

std::thread os::StartWriterThread(std::function<void()> work) { return std::thread(WorkInASlot(std::move(work))); }

std::thread os::StartQuietThread(std::function<void()> work) { return std::thread(std::move(work)); }

// The C run-time keeps descriptors 0-2 for itself, and Windows has no signals
// for a gone reader or a file-size limit. A typed path is read as bytes, as
// on POSIX: a 0x1A is no end of the input there (CR LF still ends the line).
void PrepareProcess() {
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleCtrlHandler(RemoveTemporariesOnControl, TRUE);
}

// Only where the console goes away with the program: when it is the
// console's only process (started from Explorer, a shortcut, or with files
// dropped on it) and writes to it. The console of cmd or PowerShell stays
// open, and a file, a pipe or NUL keeps the message. Arrow and function keys
// come as two codes: both belong to one key press. Ctrl-C reaches _getch as a
// key (Ctrl-Break does not): it ends the program as Ctrl-C ends any console
// program.
bool os::ConsoleClosesWithProgram() {
    DWORD processes[2];
    return StandardOutputIsTerminal() && GetConsoleProcessList(processes, 2) == 1;
}

void os::WaitForConsoleKey() {
    if (!ConsoleClosesWithProgram()) return;
    int key = _getch();
    constexpr int kControlC = 3;
    constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
    if (key == kControlC) {
        GiveBackOutputMode();
        ExitProcess(kControlCExit);
    }
    if (key == 0x00 || key == 0xE0) _getch();
}

bool os::StandardOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Colour sequences need the console's virtual-terminal mode: switched on for
// the run where it is off; a console that refuses it shows no colours.
bool os::EnableTerminalColours() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    savedOutputMode = mode;
    outputModeChanged = true;
    return true;
}

void os::RestoreTerminalColours() { GiveBackOutputMode(); }

void os::MarkColoursOnTheWay(bool onTheWay) { coloursOnTheWay = onTheWay; }

bool os::StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// One console, or one file (2>&1): the same volume and file number. The
// 128-bit number needs no access right on the handle (Wine's standard
// handles refuse GetFileInformationByHandle); the older index serves file
// systems without it.
bool os::StandardStreamsShared() {
    if (StandardOutputIsTerminal() && StandardErrorIsTerminal()) return true;
    FILE_ID_INFO out{}, error{};
    return FileIdentity(GetStdHandle(STD_OUTPUT_HANDLE), out) && FileIdentity(GetStdHandle(STD_ERROR_HANDLE), error) &&
           out.VolumeSerialNumber == error.VolumeSerialNumber &&
           std::memcmp(&out.FileId, &error.FileId, sizeof out.FileId) == 0;
}

// NUL is a character device too, but no console.
bool os::StandardOutputIsWatched() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD type = GetFileType(output);
    DWORD mode = 0;
    return type == FILE_TYPE_PIPE || (type == FILE_TYPE_CHAR && GetConsoleMode(output, &mode) != 0);
}
