/* widen FILE: the memory floor of reading a text file as UTF-16. Reads FILE in
 * chunks of 64 KiB and widens every byte to a 16-bit unit, as if all were ASCII;
 * prints the sum of the units so that the compiler keeps the work. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { kChunk = 64 * 1024 };

int main(int argc, char** argv) {
    static unsigned char in[kChunk];
    static uint16_t out[kChunk];
    uint64_t sum = 0;
    size_t n;
    FILE* file;
    if (argc != 2 || !(file = fopen(argv[1], "rb"))) {
        fprintf(stderr, "usage: widen FILE\n");
        return 2;
    }
    while ((n = fread(in, 1, kChunk, file)) > 0) {
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i];
        sum += out[n / 2];
    }
    fclose(file);
    printf("%llu\n", (unsigned long long)sum);
    return 0;
}
