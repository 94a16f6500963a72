// Runs a program on the probe's console, for the Wine checks of what only a
// console shows: key waits, Ctrl-C, and the text the console holds. Wine gives
// a console to a process started on a terminal (a console made by
// AllocConsole needs a display there).
//
//   console_probe.exe REPORT [options] -- PROGRAM [ARGUMENT ...]
//
//   --stdout console|nul|pipe|file=PATH   the program's standard output (the
//                     console when not given)
//   --key CODE|left   queues a key press with that character code (3 is
//                     Ctrl-C), or the left arrow, before the program starts
//                     (repeatable)
//   --ctrl-c PATTERN  sends Ctrl-C to the console as soon as a file matching
//                     PATTERN exists (FindFirstFileW)
//   --ctrl-break      the same with Ctrl-Break
//   --alone           the probe leaves the console once the program is
//                     started, so that the console holds the program alone,
//                     as one opened for a program started from Explorer; the
//                     probe's handles still read it
//
// REPORT gets UTF-8 lines: "exit HEX" (the program's exit code), "keys-left N"
// (queued key presses nobody read), "event ok", "event failed ERROR" or
// "event never sent" with --ctrl-c, "pipe HEX" (the bytes from a pipe), then
// "screen" and the console's rows, trailing blanks removed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The command line of the program, each argument that needs it quoted as
// CommandLineToArgvW reads it (cmd /c takes the plain ones as they are).
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE Inheritable(const wchar_t* path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A key press as the console gives it: the key-down record alone, which is
// all _getch reads. "left" is the left arrow, which gives two codes.
void QueueKey(HANDLE input, const std::wstring& key) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& press = record.Event.KeyEvent;
    press.bKeyDown = TRUE;
    press.wRepeatCount = 1;
    if (key == L"left") {
        press.wVirtualKeyCode = VK_LEFT;
        press.wVirtualScanCode = 0x4B;
        press.dwControlKeyState = ENHANCED_KEY;
    } else {
        auto code = static_cast<wchar_t>(wcstoul(key.c_str(), nullptr, 0));
        press.uChar.UnicodeChar = code;
        press.wVirtualKeyCode = static_cast<WORD>(code < 0x20 ? code + 0x40 : VkKeyScanW(code) & 0xFF);
        press.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(press.wVirtualKeyCode, MAPVK_VK_TO_VSC));
        press.dwControlKeyState = code < 0x20 ? LEFT_CTRL_PRESSED : 0;
    }
    DWORD written = 0;
    WriteConsoleInputW(input, &record, 1, &written);
}

// The probe outlives the events it sends.
BOOL WINAPI Ignore(DWORD) { return TRUE; }

struct PipeReader {
    HANDLE read = nullptr;
    std::string bytes;
};

DWORD WINAPI Drain(void* context) {
    auto* reader = static_cast<PipeReader*>(context);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(reader->read, buffer, sizeof buffer, &n, nullptr) && n > 0) reader->bytes.append(buffer, n);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc < 4) return 2;
    std::wstring stdoutKind = L"console", pattern;
    DWORD event = CTRL_C_EVENT;
    bool alone = false;
    std::vector<std::wstring> keys;
    int first = 2;
    for (; first < argc && std::wstring(argv[first]) != L"--"; ++first) {
        std::wstring option = argv[first];
        if (first + 1 >= argc) return 2;
        if (option == L"--alone") {
            alone = true;
        } else if (option == L"--stdout") {
            stdoutKind = argv[++first];
        } else if (option == L"--key") {
            keys.push_back(argv[++first]);
        } else if (option == L"--ctrl-c") {
            pattern = argv[++first];
        } else if (option == L"--ctrl-break") {
            event = CTRL_BREAK_EVENT;
        } else {
            return 2;
        }
    }
    if (first + 1 >= argc) return 2;
    std::wstring command;
    for (int i = first + 1; i < argc; ++i) command += (command.empty() ? L"" : L" ") + Quoted(argv[i]);

    HANDLE input = Inheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE screen = Inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    // Key records stay keys: no Ctrl-C processing while they are queued.
    SetConsoleMode(input, 0);
    for (const std::wstring& key : keys) QueueKey(input, key);
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);

    PipeReader reader;
    HANDLE output = screen;
    if (stdoutKind == L"nul") {
        output = Inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    } else if (stdoutKind == L"pipe") {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        CreatePipe(&reader.read, &output, &inherit, 0);
        SetHandleInformation(reader.read, HANDLE_FLAG_INHERIT, 0);
    } else if (stdoutKind.rfind(L"file=", 0) == 0) {
        output = Inheritable(stdoutKind.c_str() + 5, GENERIC_WRITE, CREATE_ALWAYS);
    }
    if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE || screen == INVALID_HANDLE_VALUE) return 3;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = screen;
    PROCESS_INFORMATION process{};
    DWORD flags = alone ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process)) {
        return 4;
    }
    if (alone) {
        FreeConsole();
        ResumeThread(process.hThread);
    }
    SetConsoleCtrlHandler(Ignore, TRUE);
    HANDLE drainer = nullptr;
    if (reader.read) {
        CloseHandle(output);
        drainer = CreateThread(nullptr, 0, Drain, &reader, 0, nullptr);
    }

    std::string report;
    if (!pattern.empty()) {
        for (;;) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(pattern.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                bool sent = GenerateConsoleCtrlEvent(event, 0) != 0;
                report += sent ? "event ok\n" : "event failed " + std::to_string(GetLastError()) + "\n";
                break;
            }
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
                report += "event never sent\n";
                break;
            }
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    if (drainer) WaitForSingleObject(drainer, INFINITE);

    DWORD code = 0, left = 0;
    GetExitCodeProcess(process.hProcess, &code);
    GetNumberOfConsoleInputEvents(input, &left);
    char line[64];
    std::snprintf(line, sizeof line, "exit %lX\nkeys-left %lu\n", code, left);
    report = line + report;
    if (reader.read) {
        report += "pipe ";
        for (char c : reader.bytes) {
            std::snprintf(line, sizeof line, "%02X", static_cast<unsigned char>(c));
            report += line;
        }
        report += "\n";
    }

    report += "screen\n";
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        std::wstring text = row.substr(0, read);
        text.erase(text.find_last_not_of(L' ') + 1);
        report += Utf8(text) + "\n";
    }

    HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
