/* Writes a large SVG drawing in the line layout an editor saves: one attribute
 * per line, the tags indented by nesting. The same seed and sizes always give
 * the same bytes.
 *
 *   gen_svg OUT.svg SEED GRADIENTS [BODY_BYTES]
 *
 * GRADIENTS is the number of linear gradients with stops (the ones the program
 * exports); radial gradients, referencing linear gradients and filters are
 * mixed in between them. BODY_BYTES is the size of the drawing after the
 * definitions block, at least (default: two paths per gradient). Prints one line:
 * "DEFS_START DEFS_END FILE_SIZE", the byte range of the definitions block
 * from the start of its first line to the end of "</defs>" and its line end.
 */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state;

/* splitmix64: tiny, and the same on every platform and compiler. */
static uint64_t next_random(void) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

static unsigned below(unsigned n) { return (unsigned)(next_random() % n); }

static int chance(unsigned percent) { return below(100) < percent; }

static FILE *out;
static unsigned long long stop_id = 1, other_id = 1;

static const char *const opacities[] = {"1", "1", "1", "0.8", "0.5", "0.25", "0"};

static void write_stop(int k, int count) {
    double position = count == 1 ? 0.0 : (double)k / (count - 1);
    if (k > 0 && k < count - 1) position += ((int)below(200) - 100) / 1000.0 / count;
    fputs("      <stop\n", out);
    /* Drawn one by one: C leaves the order of evaluating arguments open. */
    int rgb = chance(20);
    unsigned red = below(256), green = below(256), blue = below(256);
    const char *opacity = opacities[below(7)];
    if (rgb) {
        fprintf(out, "         style=\"stop-color:rgb(%u,%u,%u);stop-opacity:%s\"\n", red, green, blue, opacity);
        fprintf(out, "         offset=\"%d%%\"\n", (int)(position * 100 + 0.5));
    } else {
        fprintf(out, "         style=\"stop-color:#%02x%02x%02x;stop-opacity:%s;\"\n", red, green, blue, opacity);
        fprintf(out, "         offset=\"%.4g\"\n", position);
    }
    fprintf(out, "         id=\"stop%llu\" />\n", stop_id++);
}

static void write_stops(int count) {
    for (int k = 0; k < count; ++k) write_stop(k, count);
}

/* Editors pair each gradient with stops with one that references it and
 * carries the geometry; those have no children and are filtered out. */
static void write_reference(const char *element, unsigned long long target) {
    fprintf(out, "    <%s\n", element);
    fputs("       inkscape:collect=\"always\"\n", out);
    fprintf(out, "       xlink:href=\"#linearGradient%llu\"\n", target);
    fprintf(out, "       id=\"%s%llu\"\n", element, 100000000ULL + other_id++);
    unsigned x1 = below(300), y1 = below(300), x2 = below(300), y2 = below(300);
    if (strcmp(element, "radialGradient") == 0) {
        unsigned r = 1 + below(100), scale = below(3), shift = below(500);
        fprintf(out, "       cx=\"%u.5\"\n       cy=\"%u.25\"\n       fx=\"%u.5\"\n       fy=\"%u.25\"\n", x1, y1, x2,
                y2);
        fprintf(out, "       r=\"%u.75\"\n", r);
        fprintf(out, "       gradientTransform=\"matrix(1,0,0,%u.5,0,%u.125)\"\n", scale, shift);
    } else {
        fprintf(out, "       x1=\"%u.5\"\n       y1=\"%u.25\"\n       x2=\"%u.5\"\n       y2=\"%u.25\"\n", x1, y1, x2,
                y2);
    }
    fputs("       gradientUnits=\"userSpaceOnUse\" />\n", out);
}

static void write_filter(void) {
    unsigned long long id = other_id++;
    fputs("    <filter\n       inkscape:collect=\"always\"\n", out);
    fputs("       style=\"color-interpolation-filters:sRGB\"\n", out);
    fprintf(out, "       id=\"filter%llu\"\n", id);
    fputs("       x=\"-0.125\"\n       y=\"-0.125\"\n       width=\"1.25\"\n       height=\"1.25\">\n", out);
    fputs("      <feGaussianBlur\n         inkscape:collect=\"always\"\n", out);
    unsigned whole = below(20), fraction = below(1000);
    fprintf(out, "         stdDeviation=\"%u.%u\"\n", whole, fraction);
    fprintf(out, "         id=\"feGaussianBlur%llu\" />\n", id);
    fputs("    </filter>\n", out);
}

static int stop_count(void) {
    unsigned roll = below(100);
    if (roll < 10) return 1;
    if (roll < 60) return 2;
    if (roll < 85) return 3;
    return 5;
}

static void write_defs(unsigned long long gradients) {
    fputs("  <defs\n     id=\"defs1\">\n", out);
    for (unsigned long long i = 1; i <= gradients; ++i) {
        if (chance(5)) {
            /* A radial gradient with stops of its own: it has children but the
             * wrong name, so only the name filter removes it. */
            fprintf(out, "    <radialGradient\n       id=\"radialGradient%llu\">\n", 100000000ULL + other_id++);
            write_stops(stop_count());
            fputs("    </radialGradient>\n", out);
        }
        fprintf(out, "    <linearGradient\n");
        if (chance(30)) fputs("       inkscape:swatch=\"gradient\"\n", out);
        fprintf(out, "       id=\"linearGradient%llu\">\n", i);
        write_stops(stop_count());
        fputs("    </linearGradient>\n", out);
        if (chance(35)) write_reference("linearGradient", i);
        if (chance(15)) write_reference("radialGradient", i);
        if (chance(8)) write_filter();
    }
    fputs("  </defs>\n", out);
}

/* Unique paths up to a few megabytes; a larger body repeats that piece, which
 * is quick to write and never read by the program. Whole paths only, so the
 * body ends up to one piece longer than asked. */
static void write_body(unsigned long long body_bytes, unsigned long long gradients) {
    enum { kPiece = 8 << 20 };
    char *piece = malloc(kPiece + 1024);
    if (!piece) {
        perror("gen_svg");
        exit(1);
    }
    size_t used = 0;
    unsigned long long path = 1;
    while (used < body_bytes && used < kPiece) {
        unsigned long long target = 1 + next_random() % (gradients ? gradients : 1);
        unsigned n[8];
        for (int i = 0; i < 8; ++i) n[i] = below(i % 2 ? 1000 : i < 4 ? 250 : 50);
        used += (size_t)snprintf(piece + used, 1024,
                                 "    <path\n       style=\"fill:url(#linearGradient%llu);stroke:#000000;"
                                 "stroke-width:0.264583\"\n       d=\"m %u.%u,%u.%u h %u.%u v %u.%u z\"\n"
                                 "       id=\"path%llu\" />\n",
                                 target, n[0], n[1], n[2], n[3], 1 + n[4], n[5], 1 + n[6], n[7], path);
        ++path;
    }
    for (unsigned long long written = 0; written < body_bytes; written += used) fwrite(piece, 1, used, out);
    free(piece);
}

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: gen_svg OUT.svg SEED GRADIENTS [BODY_BYTES]\n");
        return 2;
    }
    state = strtoull(argv[2], NULL, 10);
    unsigned long long gradients = strtoull(argv[3], NULL, 10);
    unsigned long long body_bytes = argc == 5 ? strtoull(argv[4], NULL, 10) : gradients * 2 * 150;
    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 20];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);

    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n", out);
    fputs(
        "<svg\n   width=\"210mm\"\n   height=\"297mm\"\n   viewBox=\"0 0 210 297\"\n   version=\"1.1\"\n"
        "   id=\"svg1\"\n   xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n"
        "   xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n   xmlns=\"http://www.w3.org/2000/svg\">\n",
        out);
    long long defs_start = ftell(out);
    write_defs(gradients);
    long long defs_end = ftell(out);
    fputs("  <g\n     inkscape:label=\"Layer 1\"\n     inkscape:groupmode=\"layer\"\n     id=\"layer1\">\n", out);
    write_body(body_bytes, gradients);
    fputs("  </g>\n</svg>\n", out);
    long long size = ftell(out);
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("%lld %lld %lld\n", defs_start, defs_end, size);
    return 0;
}
