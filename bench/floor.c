/* The least work any converter of the drawing must do: read the file once up
 * to the end of its definitions block, and create the output files with their
 * sizes. The benchmark compares the program's time with this one's.
 *
 *   floor INPUT READ_BYTES MANIFEST OUTDIR [replace]
 *
 * MANIFEST holds one "SIZE NAME" line per output file, in the program's order.
 * Each file is created in OUTDIR (an existing one is emptied) and filled with
 * SIZE bytes in one write. With "replace", each file is written as a new
 * temporary file in OUTDIR and renamed over the target instead, the least a
 * converter must do to replace a file without ever leaving half of it.
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kChunk = 64 * 1024 };

static void fail(const char *what) {
    perror(what);
    exit(1);
}

static void read_input(const char *path, unsigned long long limit) {
    static char chunk[kChunk];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path);
    unsigned long long done = 0;
    while (done < limit) {
        ssize_t n = read(fd, chunk, kChunk);
        if (n < 0) fail(path);
        if (n == 0) break;
        done += (unsigned long long)n;
    }
    close(fd);
}

static void write_file(const char *path, const char *content, size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(path);
    if (write(fd, content, size) != (ssize_t)size) fail(path);
    if (close(fd) != 0) fail(path);
}

int main(int argc, char **argv) {
    int replace = argc == 6 && strcmp(argv[5], "replace") == 0;
    if (argc != 5 && !replace) {
        fprintf(stderr, "usage: floor INPUT READ_BYTES MANIFEST OUTDIR [replace]\n");
        return 2;
    }
    read_input(argv[1], strtoull(argv[2], NULL, 10));

    FILE *manifest = fopen(argv[3], "r");
    if (!manifest) fail(argv[3]);
    size_t capacity = 4096;
    char *content = malloc(capacity);
    if (!content) fail("floor");
    memset(content, 'x', capacity);
    char path[4096], temporary[4096], name[2048];
    unsigned long size;
    while (fscanf(manifest, "%lu %2047s", &size, name) == 2) {
        if (size > capacity) {
            free(content);
            capacity = size;
            content = malloc(capacity);
            if (!content) fail("floor");
            memset(content, 'x', capacity);
        }
        snprintf(path, sizeof path, "%s/%s", argv[4], name);
        if (!replace) {
            write_file(path, content, size);
            continue;
        }
        snprintf(temporary, sizeof temporary, "%s/.floor-%s", argv[4], name);
        write_file(temporary, content, size);
        if (rename(temporary, path) != 0) fail(path);
    }
    fclose(manifest);
    free(content);
    return 0;
}
