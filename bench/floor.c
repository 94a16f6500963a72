/* The least work any converter of the drawing must do: read the file once up
 * to the end of its definitions block, and create the output files with their
 * sizes. The benchmark compares the program's time with this one's.
 *
 *   floor [-t THREADS] [-p] INPUT READ_BYTES MANIFEST OUTDIR [in-place|new|replace]
 *
 * MANIFEST holds one "SIZE NAME" line per output file, in the program's order.
 * Each file gets SIZE bytes in one write, in one of three ways:
 *
 *   in-place  (the default) created in OUTDIR under its name, or emptied and
 *             rewritten where it exists: openat, write, close. A name may hold
 *             part of a file meanwhile, so this is below what the program may do.
 *   new       written whole, for a name that does not exist yet: an unnamed
 *             file (O_TMPFILE) written and then linked in under its name, so
 *             nothing is left of it however the run ends: openat, write,
 *             linkat, close.
 *   replace   written whole over an existing file: an unnamed file written,
 *             linked in under a hidden temporary name and renamed over the
 *             target: openat, write, linkat, renameat, close. No name ever
 *             holds part of a file, as with "new". A named temporary created
 *             exclusively, written and renamed is one call less and 12-15 %
 *             cheaper with one thread, but a run killed mid-file leaves it
 *             behind, which a converter may not do; with four threads it is
 *             as dear (tmpfs) or 15 % dearer (ext4), creating its inode under
 *             the folder's lock.
 *
 * THREADS (default 1) split the files in manifest order into as many runs of
 * consecutive files, one per thread; with 1 the main thread writes them all.
 * The input is read first, by the main thread. The link goes through
 * linkat(fd, "", ..., AT_EMPTY_PATH) where the kernel allows it to this
 * process, else (and with -p) through /proc/self/fd/N; "new" and "replace"
 * print which one they used.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kChunk = 64 * 1024, kMaxThreads = 256 };
enum Way { kInPlace, kNew, kReplace };

struct Output {
    size_t size;
    char *name;
};

static struct {
    enum Way way;
    int folder;
    const char *content;
    const struct Output *outputs;
    size_t count;
    unsigned threads;
} job;

/* Set once the kernel refuses AT_EMPTY_PATH; every thread then links through /proc. */
static atomic_int through_proc;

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

static void write_content(int fd, const struct Output *output) {
    if (write(fd, job.content, output->size) != (ssize_t)output->size) fail(output->name);
}

static void link_in(int fd, const char *name) {
    if (!atomic_load_explicit(&through_proc, memory_order_relaxed)) {
        if (linkat(fd, "", job.folder, name, AT_EMPTY_PATH) == 0) return;
        /* Without the capability the kernel answers ENOENT (older kernels) or EPERM. */
        if (errno != ENOENT && errno != EPERM) fail(name);
        atomic_store_explicit(&through_proc, 1, memory_order_relaxed);
    }
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, job.folder, name, AT_SYMLINK_FOLLOW) != 0) fail(name);
}

static void write_in_place(const struct Output *output) {
    int fd = openat(job.folder, output->name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(output->name);
    write_content(fd, output);
    if (close(fd) != 0) fail(output->name);
}

static void write_new(const struct Output *output) {
    int fd = openat(job.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) fail("O_TMPFILE");
    write_content(fd, output);
    link_in(fd, output->name);
    if (close(fd) != 0) fail(output->name);
}

static void write_replacement(const struct Output *output) {
    char temporary[4096];
    snprintf(temporary, sizeof temporary, ".floor-%s", output->name);
    int fd = openat(job.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) fail("O_TMPFILE");
    write_content(fd, output);
    link_in(fd, temporary);
    if (renameat(job.folder, temporary, job.folder, output->name) != 0) fail(output->name);
    if (close(fd) != 0) fail(output->name);
}

/* One thread's share: a run of consecutive files. */
static void *write_share(void *index) {
    size_t t = (size_t)(unsigned long)index;
    size_t first = job.count * t / job.threads, end = job.count * (t + 1) / job.threads;
    for (size_t i = first; i < end; ++i) {
        const struct Output *output = &job.outputs[i];
        if (job.way == kInPlace)
            write_in_place(output);
        else if (job.way == kNew)
            write_new(output);
        else
            write_replacement(output);
    }
    return NULL;
}

static void write_all(void) {
    if (job.threads == 1) {
        write_share((void *)0UL);
        return;
    }
    pthread_t threads[kMaxThreads];
    for (unsigned long t = 0; t < job.threads; ++t) {
        int error = pthread_create(&threads[t], NULL, write_share, (void *)t);
        if (error != 0) {
            errno = error;
            fail("pthread_create");
        }
    }
    for (unsigned t = 0; t < job.threads; ++t) pthread_join(threads[t], NULL);
}

/* The manifest's files, and the largest size among them. */
static struct Output *read_manifest(const char *path, size_t *count, size_t *largest) {
    FILE *manifest = fopen(path, "r");
    if (!manifest) fail(path);
    size_t capacity = 1024;
    struct Output *outputs = malloc(capacity * sizeof *outputs);
    if (!outputs) fail("floor");
    *count = *largest = 0;
    char name[2048];
    unsigned long size;
    while (fscanf(manifest, "%lu %2047s", &size, name) == 2) {
        if (*count == capacity) {
            capacity *= 2;
            outputs = realloc(outputs, capacity * sizeof *outputs);
            if (!outputs) fail("floor");
        }
        outputs[*count].size = size;
        outputs[*count].name = strdup(name);
        if (!outputs[*count].name) fail("floor");
        if (size > *largest) *largest = size;
        ++*count;
    }
    fclose(manifest);
    return outputs;
}

static int usage(void) {
    fprintf(stderr, "usage: floor [-t THREADS] [-p] INPUT READ_BYTES MANIFEST OUTDIR [in-place|new|replace]\n");
    return 2;
}

int main(int argc, char **argv) {
    unsigned long threads = 1;
    for (int option; (option = getopt(argc, argv, "t:p")) != -1;) {
        if (option == 't')
            threads = strtoul(optarg, NULL, 10);
        else if (option == 'p')
            through_proc = 1;
        else
            return usage();
    }
    int left = argc - optind;
    if ((left != 4 && left != 5) || threads < 1 || threads > kMaxThreads) return usage();
    char **arguments = argv + optind;
    const char *way = left == 5 ? arguments[4] : "in-place";
    if (strcmp(way, "in-place") == 0)
        job.way = kInPlace;
    else if (strcmp(way, "new") == 0)
        job.way = kNew;
    else if (strcmp(way, "replace") == 0)
        job.way = kReplace;
    else
        return usage();
    job.threads = (unsigned)threads;

    read_input(arguments[0], strtoull(arguments[1], NULL, 10));
    size_t largest;
    struct Output *outputs = read_manifest(arguments[2], &job.count, &largest);
    char *content = malloc(largest + 1);
    if (!content) fail("floor");
    memset(content, 'x', largest + 1);
    job.content = content;
    job.outputs = outputs;
    job.folder = open(arguments[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (job.folder < 0) fail(arguments[3]);

    write_all();

    close(job.folder);
    if (job.way != kInPlace) printf("linked through %s\n", through_proc ? "/proc/self/fd" : "AT_EMPTY_PATH");
    for (size_t i = 0; i < job.count; ++i) free(outputs[i].name);
    free(outputs);
    free(content);
    return 0;
}
