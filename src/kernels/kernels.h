#pragma once

// The fast primitives of the readers and writers, each with a plain definition
// (Scalar) that the tests and the fuzz targets hold every other set to. This is the
// one file that asks which instruction set the build has; no other file includes an
// intrinsics header. Every set is a struct of static functions of the same names, so
// that a test can run one table of inputs through each set the build has.
//
// Characters are UTF-16 code units (QChar is layout-compatible with char16_t).
// Masks have bit k set for the unit at p + k.

#include "kernels/scalar.h"

// MSVC defines no __SSE2__, but every x86-64 processor has SSE2. NUBERAN_NO_SIMD (the
// CMake option NUBERAN_SIMD=OFF) builds the plain set alone.
#if !defined(NUBERAN_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64))
#include "kernels/sse2.h"
#define NUBERAN_KERNELS_SSE2 1
#elif !defined(NUBERAN_NO_SIMD) && defined(__ARM_NEON) &&                                          \
    (defined(__aarch64__) || defined(_M_ARM64))
#include "kernels/neon.h"
#define NUBERAN_KERNELS_NEON 1
#endif

namespace nuberan::kernels {

#if defined(NUBERAN_KERNELS_SSE2)
using Active = Sse2;
#elif defined(NUBERAN_KERNELS_NEON)
using Active = Neon;
#else
using Active = Scalar;
#endif

// Whether Active is more than the plain set: what a test that wants the fast bodies
// to have run asks.
inline constexpr bool kSimd = !std::is_same_v<Active, Scalar>;

// Bit k for each of the 16 units from `p` that is one of `Cs`.
template <char16_t... Cs> inline std::uint32_t mask16(const char16_t* p) {
    return Active::template mask16<Cs...>(p);
}

// Bit k for each of the 64 units from `p` that is `C`.
template <char16_t C> inline std::uint64_t mask64(const char16_t* p) {
    return Active::template mask64<C>(p);
}

// The first unit of the `n` from `p` that is `c`, or n.
inline std::size_t findFirst(const char16_t* p, std::size_t n, char16_t c) {
    return Active::findFirst(p, n, c);
}

// How many of the `n` bytes from `in` are below 0x80 before the first that is not;
// those are written widened to `out`, which must have room for n units (what lies
// past them there is left undefined).
inline std::size_t widenAscii(const unsigned char* in, std::size_t n, char16_t* out) {
    return Active::widenAscii(in, n, out);
}

// How many of the `n` units from `in` are below U+0080 before the first that is
// not; those are written narrowed to `out`, which must have room for n bytes.
inline std::size_t narrowAscii(const char16_t* in, std::size_t n, char* out) {
    return Active::narrowAscii(in, n, out);
}

// How many of the `n` units from `in` lie from U+0800 on and are no surrogate, before
// the first that is not: those are written to `out` as their three bytes of UTF-8 each
// (all Japanese text is), and `out` must have room for 3 × n bytes (what lies past
// them there is left undefined).
inline std::size_t utf8ThreeByte(const char16_t* in, std::size_t n, char* out) {
    return Active::utf8ThreeByte(in, n, out);
}

// How many of the `n` bytes from `p` are below 0x80 before the first that is not.
inline std::size_t asciiPrefix(const unsigned char* p, std::size_t n) {
    return Active::asciiPrefix(p, n);
}

} // namespace nuberan::kernels
