#include <string>
#include <vector>

#include "Tintaro.h"
#include "platform.h"

// Where the build installs the program; none for the Windows zip, which is
// unpacked anywhere.
#ifndef TINTARO_INSTALL_BINDIR
#define TINTARO_INSTALL_BINDIR ""
#endif

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return TintaroMain(static_cast<int>(arguments.size()), pointers.data(), TINTARO_INSTALL_BINDIR);
}
