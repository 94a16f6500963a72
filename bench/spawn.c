/* Runs a command and writes one line to REPORT: its wall time in nanoseconds,
 * its user CPU time in microseconds and its peak resident size in kilobytes;
 * exits with the command's status (128 + the signal that ended it).
 *
 *   spawn REPORT COMMAND [ARGUMENT]...
 *
 * The benchmark's launcher, built static: its own start-up stays outside the
 * time, which matters for drawings converted in a few milliseconds, and the
 * command's peak is its own. A child forked by a large process (the Python
 * script) would report that process's peak when its own is smaller.
 */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: spawn REPORT COMMAND [ARGUMENT]...\n");
        return 2;
    }
    long long start = now_ns();
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execv(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 2;
    }
    long long wall = now_ns() - start;
    long long user = (long long)usage.ru_utime.tv_sec * 1000000LL + usage.ru_utime.tv_usec;
    FILE *report = fopen(argv[1], "w");
    if (!report) {
        perror(argv[1]);
        return 2;
    }
    fprintf(report, "%lld %lld %ld\n", wall, user, usage.ru_maxrss);
    if (fclose(report) != 0) return 2;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
