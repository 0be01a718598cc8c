/*
 * Walks the input one unit or byte at a time, so that each result can be read straight off a loop
 * condition. The functions share no state; those that take n return the index at which their loop
 * stopped, which is n when nothing stopped it and 0 for n = 0. Sse2 and Neon leave the tail of
 * utf8ThreeByte to the one here.
 */
#pragma once

// The plain definition of every kernel: one unit at a time, the meaning that every
// other set must give exactly. Included by kernels.h; include that instead.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nuberan::kernels {

struct Scalar {
    template <char16_t... Cs> static std::uint32_t mask16(const char16_t* p) {
        std::uint32_t mask = 0;
        // Reads 16 units unconditionally, so the caller must have that many; a match at p[3] alone
        // gives 0x8.
        for (int k = 0; k < 16; ++k)
            mask |= std::uint32_t(((p[k] == Cs) || ...)) << k;
        return mask;
    }

    template <char16_t C> static std::uint64_t mask64(const char16_t* p) {
        std::uint64_t mask = 0;
        // Widened before the shift, since k reaches 63.
        for (int k = 0; k < 64; ++k)
            mask |= std::uint64_t(p[k] == C) << k;
        return mask;
    }

    static std::size_t findFirst(const char16_t* p, std::size_t n, char16_t c) {
        std::size_t i = 0;
        while (i < n && p[i] != c)
            ++i;
        return i;
    }

    static std::size_t widenAscii(const unsigned char* in, std::size_t n, char16_t* out) {
        std::size_t i = 0;
        for (; i < n && in[i] < 0x80; ++i)
            out[i] = in[i];
        return i;
    }

    static std::size_t narrowAscii(const char16_t* in, std::size_t n, char* out) {
        std::size_t i = 0;
        for (; i < n && in[i] < 0x80; ++i)
            out[i] = static_cast<char>(in[i]);
        return i;
    }

    static std::size_t utf8ThreeByte(const char16_t* in, std::size_t n, char* out) {
        std::size_t i = 0;
        for (; i < n && in[i] >= 0x800 && (in[i] < 0xD800 || in[i] >= 0xE000); ++i) {
            // U+3042 gives E3 (0xE0 | 3), 81 (0x80 | 1) and 82 (0x80 | 2).
            out[3 * i] = static_cast<char>(0xE0 | in[i] >> 12);
            out[3 * i + 1] = static_cast<char>(0x80 | (in[i] >> 6 & 0x3F));
            out[3 * i + 2] = static_cast<char>(0x80 | (in[i] & 0x3F));
        }
        return i;
    }

    static std::size_t asciiPrefix(const unsigned char* p, std::size_t n) {
        std::size_t i = 0;
        while (i < n && p[i] < 0x80)
            ++i;
        return i;
    }
};

} // namespace nuberan::kernels
