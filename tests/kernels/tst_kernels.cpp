// Every kernel set of the build held to Scalar, the plain definition, on one table of
// inputs: plain C++ without Qt, so that it builds and runs for any target
// (tools/test-aarch64 runs it for AArch64 under qemu-user).
//
// Usage: tst_kernels [SET]   fails unless kernels::Active is SET (Scalar, Sse2, Neon),
// which CMake knows from the target and NUBERAN_SIMD: a build that meant to run the
// SIMD bodies and runs the plain ones instead would otherwise pass unseen.

#include "kernels/kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace k = nuberan::kernels;

namespace {

template <class Set> constexpr const char* kName = "unknown";
template <> constexpr const char* kName<k::Scalar> = "Scalar";
#if defined(NUBERAN_KERNELS_SSE2)
template <> constexpr const char* kName<k::Sse2> = "Sse2";
#endif
#if defined(NUBERAN_KERNELS_NEON)
template <> constexpr const char* kName<k::Neon> = "Neon";
#endif

int failures = 0;
long calls = 0;

void fail(const std::string& what) {
    if (++failures <= 40)
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

std::string hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

std::string unitName(char16_t unit) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(unit));
    return text;
}

std::string unitName(unsigned char byte) {
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", unsigned(byte));
    return text;
}

// One input: units for the UTF-16 kernels, or bytes for the byte kernels.
template <class T> struct Row {
    std::vector<T> data;
    std::string name;
    T special; // the unit or byte the row is about: what findFirst looks for
};

// The row of `length` copies of `fill` with `special` at `at`, or from `at` on.
template <class T> Row<T> placed(T fill, T special, std::size_t at, bool run, std::size_t length) {
    Row<T> row{std::vector<T>(length, fill), "", special};
    for (std::size_t i = at; i < (run ? length : at + 1); ++i)
        row.data[i] = special;
    row.name = unitName(special) + (run ? " from " : " at ") + std::to_string(at) + " of " +
               std::to_string(length) + " " + unitName(fill);
    return row;
}

// The units that the masks are asked for in src/, each beside units that differ from
// it in one byte or one bit (a compare of bytes or of signed lanes would take them for
// it), and the edges of ASCII, of a byte and of a signed 16-bit lane.
std::vector<char16_t> specialUnits() {
    const char16_t sought[] = {u'\t', u' ', u'"', u'\r', u'\n', u'#', u':', u',', u'A', u'W', u'N'};
    std::vector<char16_t> units = {0x0000, 0x007F, 0x0080, 0x00FF, 0x0100, 0x017F,
                                   0x3042, 0x7FFF, 0x8000, 0xFF7F, 0xFF80, 0xFFFF};
    for (const char16_t c : sought) {
        units.push_back(c);
        units.push_back(static_cast<char16_t>(c + 1));
        units.push_back(static_cast<char16_t>(c | 0x0100));
        units.push_back(static_cast<char16_t>(c << 8));
        units.push_back(static_cast<char16_t>(c | 0x8000));
    }
    return units;
}

constexpr std::size_t kLength = 80; // past 64 and past five 16-unit vectors
constexpr std::size_t kGuard = 32;

template <class T> std::vector<Row<T>> table(T fill, T otherFill, const std::vector<T>& specials) {
    std::vector<Row<T>> rows;
    for (std::size_t length = 0; length <= kLength; ++length) {
        for (const T f : {fill, otherFill})
            rows.push_back(
                {std::vector<T>(length, f), std::to_string(length) + " of " + unitName(f), f});
    }
    for (const T special : specials) {
        for (std::size_t at = 0; at < kLength; ++at) {
            rows.push_back(placed(fill, special, at, false, kLength));
            rows.push_back(placed(fill, special, at, true, kLength));
        }
    }
    return rows;
}

// The sets of characters mask16 is asked for, in src/ and a few more.
template <char16_t... Cs> struct Chars {};

template <char16_t... Cs> std::string charsName() {
    std::string name;
    ((name += (name.empty() ? "" : ",") + unitName(Cs)), ...);
    return name;
}

template <class Set, char16_t... Cs> void checkMask16(Chars<Cs...>, const Row<char16_t>& row) {
    for (std::size_t at = 0; at + 16 <= row.data.size(); ++at) {
        const char16_t* p = row.data.data() + at;
        const std::uint32_t want = k::Scalar::mask16<Cs...>(p);
        const std::uint32_t got = Set::template mask16<Cs...>(p);
        ++calls;
        if (got != want)
            fail(std::string(kName<Set>) + "::mask16<" + charsName<Cs...>() + "> from " +
                 std::to_string(at) + " of " + row.name + ": " + hex(got) + ", Scalar " +
                 hex(want));
    }
}

template <class Set, char16_t C> void checkMask64(const Row<char16_t>& row) {
    for (std::size_t at = 0; at + 64 <= row.data.size(); ++at) {
        const char16_t* p = row.data.data() + at;
        const std::uint64_t want = k::Scalar::mask64<C>(p);
        const std::uint64_t got = Set::template mask64<C>(p);
        ++calls;
        if (got != want)
            fail(std::string(kName<Set>) + "::mask64<" + unitName(C) + "> from " +
                 std::to_string(at) + " of " + row.name + ": " + hex(got) + ", Scalar " +
                 hex(want));
    }
}

// The first `n` of a copy of the row that starts `start` elements into a block of its
// own exact size, so that AddressSanitizer sees a read past the row's end.
template <class T> struct Placed {
    std::vector<T> block;
    const T* p;
    Placed(const Row<T>& row, std::size_t start)
        : block(start + row.data.size()) {
        std::copy(row.data.begin(), row.data.end(), block.begin() + std::ptrdiff_t(start));
        p = block.data() + start;
    }
};

// Whether `out` holds the same first `count` as Scalar's and nothing past `n`.
template <class T>
bool sameOutput(const std::vector<T>& got, const std::vector<T>& want, std::size_t count,
                std::size_t n, T untouched) {
    for (std::size_t i = 0; i < count; ++i) {
        if (got[i] != want[i])
            return false;
    }
    for (std::size_t i = n; i < got.size(); ++i) {
        if (got[i] != untouched)
            return false;
    }
    return true;
}

template <class Set> void checkUnits(const Row<char16_t>& row) {
    checkMask16<Set>(Chars<u'\r'>{}, row);
    checkMask16<Set>(Chars<u'\n'>{}, row);
    checkMask16<Set>(Chars<u'#'>{}, row);
    checkMask16<Set>(Chars<u'\r', u'\n'>{}, row);
    checkMask16<Set>(Chars<u':', u','>{}, row);
    checkMask16<Set>(Chars<u'\t', u'"'>{}, row);
    checkMask16<Set>(Chars<u'\t', u' ', u'"'>{}, row);
    checkMask16<Set>(Chars<u'A', u'W', u'N'>{}, row);
    checkMask16<Set>(Chars<u'\t', u' ', u'"', u':', u','>{}, row);
    checkMask64<Set, u'\r'>(row);
    checkMask64<Set, u'\n'>(row);
    checkMask64<Set, u'#'>(row);

    const std::string of = " of " + row.name;
    for (std::size_t n = 0; n <= row.data.size(); ++n) {
        // Every alignment of a 16-byte vector, as n goes; what follows n stays there to
        // be overlooked.
        const std::size_t start = n % 8;
        const Placed<char16_t> in(row, start);
        const std::string where =
            "(start " + std::to_string(start) + ", n " + std::to_string(n) + ")" + of;
        for (const char16_t c : {row.special, char16_t(u'\r')}) {
            const std::size_t want = k::Scalar::findFirst(in.p, n, c);
            const std::size_t got = Set::findFirst(in.p, n, c);
            ++calls;
            if (got != want)
                fail(std::string(kName<Set>) + "::findFirst " + unitName(c) + " " + where + ": " +
                     std::to_string(got) + ", Scalar " + std::to_string(want));
        }
        std::vector<char> want(n + kGuard, '~');
        std::vector<char> got(want);
        const std::size_t wantCount = k::Scalar::narrowAscii(in.p, n, want.data());
        const std::size_t gotCount = Set::narrowAscii(in.p, n, got.data());
        ++calls;
        if (gotCount != wantCount || !sameOutput(got, want, wantCount, n, '~'))
            fail(std::string(kName<Set>) + "::narrowAscii " + where + ": " +
                 std::to_string(gotCount) + ", Scalar " + std::to_string(wantCount) +
                 (gotCount == wantCount ? " (output differs or spills past n)" : ""));
    }
}

template <class Set> void checkBytes(const Row<unsigned char>& row) {
    const std::string of = " of " + row.name;
    for (std::size_t n = 0; n <= row.data.size(); ++n) {
        const std::size_t start = n % 16;
        const Placed<unsigned char> in(row, start);
        const std::string where =
            "(start " + std::to_string(start) + ", n " + std::to_string(n) + ")" + of;
        const std::size_t wantPrefix = k::Scalar::asciiPrefix(in.p, n);
        const std::size_t gotPrefix = Set::asciiPrefix(in.p, n);
        ++calls;
        if (gotPrefix != wantPrefix)
            fail(std::string(kName<Set>) + "::asciiPrefix " + where + ": " +
                 std::to_string(gotPrefix) + ", Scalar " + std::to_string(wantPrefix));
        std::vector<char16_t> want(n + kGuard, u'~');
        std::vector<char16_t> got(want);
        const std::size_t wantCount = k::Scalar::widenAscii(in.p, n, want.data());
        const std::size_t gotCount = Set::widenAscii(in.p, n, got.data());
        ++calls;
        if (gotCount != wantCount || !sameOutput(got, want, wantCount, n, u'~'))
            fail(std::string(kName<Set>) + "::widenAscii " + where + ": " +
                 std::to_string(gotCount) + ", Scalar " + std::to_string(wantCount) +
                 (gotCount == wantCount ? " (output differs or spills past n)" : ""));
    }
}

// A few answers written out, so that Scalar itself is held to the meaning, bit order
// included: bit k is the unit at p + k.
template <class Set> void checkKnownAnswers() {
    std::vector<char16_t> units(64, u'a');
    units[0] = u'\t';
    units[3] = u' ';
    units[15] = u'"';
    units[16] = u'\r';
    units[63] = u'\r';
    const char16_t* p = units.data();
    const std::string set = kName<Set>;
    if (Set::template mask16<u'\t', u' ', u'"'>(p) != 0x8009u)
        fail(set + "::mask16<'\\t',' ','\"'> gives " +
             hex(Set::template mask16<u'\t', u' ', u'"'>(p)) + ", not 0x8009");
    if (Set::template mask16<u'\r'>(p + 1) != 0x8000u)
        fail(set + "::mask16<'\\r'> from 1 gives " + hex(Set::template mask16<u'\r'>(p + 1)) +
             ", not 0x8000");
    if (Set::template mask64<u'\r'>(p) != (1ull << 16 | 1ull << 63))
        fail(set + "::mask64<'\\r'> gives " + hex(Set::template mask64<u'\r'>(p)));
    if (Set::findFirst(p, 64, u'\r') != 16 || Set::findFirst(p, 16, u'\r') != 16)
        fail(set + "::findFirst of '\\r' is not at 16");
    const unsigned char bytes[] = "0123456789abcdefghij\x80xyz";
    char16_t wide[sizeof bytes];
    if (Set::asciiPrefix(bytes, sizeof bytes) != 20 ||
        Set::widenAscii(bytes, sizeof bytes, wide) != 20 || wide[19] != u'j')
        fail(set + "::asciiPrefix or widenAscii of 20 ASCII bytes then 0x80");
    char narrow[sizeof bytes];
    if (Set::narrowAscii(wide, 20, narrow) != 20 || std::memcmp(narrow, bytes, 20) != 0)
        fail(set + "::narrowAscii of 20 ASCII units");
}

} // namespace

int main(int argc, char** argv) {
    const char* active = kName<k::Active>;
    std::printf("tst_kernels: kernels::Active is %s\n", active);
    if (argc > 1 && std::strcmp(argv[1], active) != 0)
        fail(std::string("this build runs ") + active + ", not " + argv[1]);
    if (k::kSimd != !std::is_same_v<k::Active, k::Scalar>)
        fail("kSimd does not tell whether Active is Scalar");

    const auto units = table<char16_t>(u'a', u'\u3042', specialUnits());
    const auto bytes =
        table<unsigned char>('a', 0x7F, {0x00, 0x7F, 0x80, 0x81, 0xBF, 0xC0, 0xFE, 0xFF});
    checkKnownAnswers<k::Scalar>();
    checkKnownAnswers<k::Active>();
    // Against Scalar itself where Active is Scalar: what AddressSanitizer sees then.
    for (const auto& row : units)
        checkUnits<k::Active>(row);
    for (const auto& row : bytes)
        checkBytes<k::Active>(row);

    std::printf("tst_kernels: %zu unit rows and %zu byte rows, %ld calls of %s beside Scalar, "
                "%d failures\n",
                units.size(), bytes.size(), calls, active, failures);
    return failures == 0 ? 0 : 1;
}
