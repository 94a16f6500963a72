#include "Tintaro.h"

int main(int argc, char* argv[]) { return TintaroMain(argc, argv); }
