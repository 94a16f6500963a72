#include <iostream>
#include <string>
#include <vector>

#include "Tintaro.h"

int main(int argc, char* argv[]) {
    // The console goes through the streams alone, so they need not keep step
    // with C's stdio: a listing of many lines is written in large pieces.
    std::ios::sync_with_stdio(false);
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return TintaroMain(static_cast<int>(arguments.size()), pointers.data());
}
