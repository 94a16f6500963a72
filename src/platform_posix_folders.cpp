// The platform layer on POSIX systems: folders and names. Paths are bytes,
// taken as UTF-8 as they are; the shell has expanded the wildcards.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"
#include "platform_internal.h"

bool os::IsSeparator(char c) { return c == '/'; }

const char os::kSeparator = '/';

bool WildcardsLeftToProgram() { return false; }

bool IsLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string GimpProfilesFolder() {
    const char* home = std::getenv("HOME");
#ifdef __APPLE__
    return home != nullptr && *home != '\0' ? std::string(home) + "/Library/Application Support/GIMP" : std::string();
#else
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/GIMP";
    return home != nullptr && *home != '\0' ? std::string(home) + "/.config/GIMP" : std::string();
#endif
}

std::string GimpProfilesFolderAsWritten() {
#ifdef __APPLE__
    return "$HOME/Library/Application Support/GIMP";
#else
    return "$HOME/.config/GIMP";
#endif
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string os::TypedTextAsUtf8(std::string typed) { return typed; }
