#pragma once

// One call of each kernel of a set beside the same call of Scalar, the plain
// definition: what tst_kernels runs its table through and fuzz_kernels its inputs.
// Each check gives "" when the set gives what Scalar gives, else what differs.

#include "kernels/kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace nuberan::kernels::check {

template <class Set> constexpr const char* kName = "unknown";
template <> constexpr const char* kName<Scalar> = "Scalar";
#if defined(NUBERAN_KERNELS_SSE2)
template <> constexpr const char* kName<Sse2> = "Sse2";
#endif
#if defined(NUBERAN_KERNELS_NEON)
template <> constexpr const char* kName<Neon> = "Neon";
#endif

inline std::string hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

inline std::string unitName(char16_t unit) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(unit));
    return text;
}

inline std::string unitName(unsigned char byte) {
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", unsigned(byte));
    return text;
}

template <char16_t... Cs> struct Chars {};

// Calls f(Chars<...>{}) for each set of characters that mask16 is asked for in src/,
// and for one of five.
template <class F> void forEachMaskSet(F&& f) {
    f(Chars<u'\r'>{});
    f(Chars<u'\n'>{});
    f(Chars<u'#'>{});
    f(Chars<u'\r', u'\n'>{});
    f(Chars<u':', u','>{});
    f(Chars<u'\t', u'"'>{});
    f(Chars<u'\t', u' ', u'"'>{});
    f(Chars<u'A', u'W', u'N'>{});
    f(Chars<u'\t', u' ', u'"', u':', u','>{});
}

// The same for mask64, which src/ asks for one character at a time.
template <class F> void forEachMask64Char(F&& f) {
    f(Chars<u'\r'>{});
    f(Chars<u'\n'>{});
    f(Chars<u'#'>{});
}

template <char16_t... Cs> std::string charsName() {
    std::string name;
    ((name += (name.empty() ? "" : ",") + unitName(Cs)), ...);
    return name;
}

template <class Set, char16_t... Cs> std::string mask16(Chars<Cs...>, const char16_t* p) {
    const std::uint32_t want = Scalar::mask16<Cs...>(p);
    const std::uint32_t got = Set::template mask16<Cs...>(p);
    if (got == want)
        return {};
    return std::string(kName<Set>) + "::mask16<" + charsName<Cs...>() + ">: " + hex(got) +
           ", Scalar " + hex(want);
}

template <class Set, char16_t C> std::string mask64(Chars<C>, const char16_t* p) {
    const std::uint64_t want = Scalar::mask64<C>(p);
    const std::uint64_t got = Set::template mask64<C>(p);
    if (got == want)
        return {};
    return std::string(kName<Set>) + "::mask64<" + unitName(C) + ">: " + hex(got) + ", Scalar " +
           hex(want);
}

template <class Set> std::string findFirst(const char16_t* p, std::size_t n, char16_t c) {
    const std::size_t want = Scalar::findFirst(p, n, c);
    const std::size_t got = Set::findFirst(p, n, c);
    if (got == want)
        return {};
    return std::string(kName<Set>) + "::findFirst(" + unitName(c) + "): " + std::to_string(got) +
           ", Scalar " + std::to_string(want);
}

template <class Set> std::string asciiPrefix(const unsigned char* p, std::size_t n) {
    const std::size_t want = Scalar::asciiPrefix(p, n);
    const std::size_t got = Set::asciiPrefix(p, n);
    if (got == want)
        return {};
    return std::string(kName<Set>) + "::asciiPrefix: " + std::to_string(got) + ", Scalar " +
           std::to_string(want);
}

// For widenAscii and narrowAscii: the count, the first `count` written, and nothing
// written past the room of `n` (a guard filled beforehand).
template <class T>
std::string sameOutput(const std::string& kernel, std::size_t gotCount, std::size_t wantCount,
                       const std::vector<T>& got, const std::vector<T>& want, std::size_t n) {
    using Unsigned = std::make_unsigned_t<T>;
    std::string what;
    if (gotCount != wantCount)
        what = std::to_string(gotCount) + ", Scalar " + std::to_string(wantCount);
    for (std::size_t i = 0; what.empty() && i < wantCount; ++i) {
        if (got[i] != want[i])
            what = "out[" + std::to_string(i) + "] is " + hex(Unsigned(got[i])) + ", Scalar " +
                   hex(Unsigned(want[i]));
    }
    for (std::size_t i = n; what.empty() && i < got.size(); ++i) {
        if (got[i] != want[i])
            what = "wrote past the room of n at " + std::to_string(i);
    }
    return what.empty() ? what : kernel + ": " + what;
}

constexpr std::size_t kGuard = 32;

template <class Set> std::string widenAscii(const unsigned char* p, std::size_t n) {
    std::vector<char16_t> want(n + kGuard, u'~');
    std::vector<char16_t> got(want);
    const std::size_t wantCount = Scalar::widenAscii(p, n, want.data());
    const std::size_t gotCount = Set::widenAscii(p, n, got.data());
    return sameOutput(kName<Set> + std::string("::widenAscii"), gotCount, wantCount, got, want, n);
}

template <class Set> std::string narrowAscii(const char16_t* p, std::size_t n) {
    std::vector<char> want(n + kGuard, '~');
    std::vector<char> got(want);
    const std::size_t wantCount = Scalar::narrowAscii(p, n, want.data());
    const std::size_t gotCount = Set::narrowAscii(p, n, got.data());
    return sameOutput(kName<Set> + std::string("::narrowAscii"), gotCount, wantCount, got, want, n);
}

template <class Set> std::string utf8ThreeByte(const char16_t* p, std::size_t n) {
    std::vector<char> want(3 * n + kGuard, '~');
    std::vector<char> got(want);
    const std::size_t wantCount = Scalar::utf8ThreeByte(p, n, want.data());
    const std::size_t gotCount = Set::utf8ThreeByte(p, n, got.data());
    // Bytes, not units, are compared: 3 a unit, and nothing past 3 × n.
    return sameOutput(kName<Set> + std::string("::utf8ThreeByte"),
                      gotCount == wantCount ? 3 * gotCount : gotCount,
                      gotCount == wantCount ? 3 * wantCount : wantCount, got, want, 3 * n);
}

} // namespace nuberan::kernels::check
