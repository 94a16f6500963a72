// Runs the program under valgrind memcheck with the argv[0] it was given,
// each run's log in a file of its own.
#define _GNU_SOURCE
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    setenv("TINTARO_MEMCHECK_ARGV0", argc > 0 ? argv[0] : "", 1);
    /* A library the test preloads (the named writer's) stays preloaded. */
    const char* given = getenv("LD_PRELOAD");
    char preload[8192];
    snprintf(preload, sizeof preload, "%s%s%s", KEEP_ARGV0, given && *given ? ":" : "", given ? given : "");
    setenv("LD_PRELOAD", preload, 1);
    /* The log gets a high descriptor of its own: with a closed standard
       output, --log-file would take descriptor 1 and receive the console. */
    char path[4096], logFd[32];
    snprintf(path, sizeof path, "%s/%d.log", LOGS, (int)getpid());
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int high = fd < 0 ? -1 : fcntl(fd, F_DUPFD, 200);
    if (high < 0) {
        perror(path);
        return 127;
    }
    close(fd);
    /* A test that runs the program as a user of its own (uid:gid) has the
       ids taken here, once the log is open: that user cannot make one. */
    const char* ids = getenv("TINTARO_MEMCHECK_IDS");
    if (ids != NULL && *ids != '\0') {
        unsigned uid = 0, gid = 0;
        if (sscanf(ids, "%u:%u", &uid, &gid) != 2 || setgroups(0, NULL) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0) {
            perror(ids);
            return 127;
        }
        unsetenv("TINTARO_MEMCHECK_IDS");
    }
    snprintf(logFd, sizeof logFd, "--log-fd=%d", high);
    char** args = calloc((size_t)argc + 16, sizeof *args);
    int n = 0;
    args[n++] = "valgrind";
    args[n++] = "--tool=memcheck";
    args[n++] = "--error-exitcode=97";
    args[n++] = "--leak-check=full";
    args[n++] = "--show-leak-kinds=all";
    args[n++] = "--errors-for-leak-kinds=all";
    args[n++] = "--track-origins=yes";
    args[n++] = "--suppressions=" SUPPRESSIONS;
    args[n++] = logFd;
    args[n++] = PROGRAM;
    for (int i = 1; i < argc; ++i) args[n++] = argv[i];
    execvp("valgrind", args);
    perror("valgrind");
    return 127;
}
