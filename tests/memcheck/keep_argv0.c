// Preloaded into the program under valgrind: puts back the argv[0] that the
// wrapper kept in the environment, since valgrind passes the path it loads.
#include <stdlib.h>

__attribute__((constructor)) static void keep_argv0(int argc, char** argv, char** envp) {
    (void)envp;
    char* name = getenv("TINTARO_MEMCHECK_ARGV0");
    if (name == NULL || argc < 1) return;
    argv[0] = name;
}
