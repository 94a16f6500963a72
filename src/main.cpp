#include <string>
#include <vector>

#include "Tintaro.h"

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return TintaroMain(static_cast<int>(arguments.size()), pointers.data());
}
