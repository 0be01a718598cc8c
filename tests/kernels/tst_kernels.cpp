// Every kernel set of the build held to Scalar, the plain definition, on one table of
// inputs: plain C++ without Qt, so that it builds and runs for any target
// (tools/test-aarch64 runs it for AArch64 under qemu-user).
//
// Usage: tst_kernels [SET]   fails unless kernels::Active is SET (Scalar, Sse2, Neon),
// which CMake knows from the target and NUBERAN_SIMD: a build that meant to run the
// SIMD bodies and runs the plain ones instead would otherwise pass unseen.

#include "kernelcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace k = nuberan::kernels;
using k::check::kName;
using k::check::unitName;

namespace {

int failures = 0;
long calls = 0;

void fail(const std::string& what) {
    if (++failures <= 40)
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

void expect(const std::string& difference, const std::string& where) {
    ++calls;
    if (!difference.empty())
        fail(difference + " " + where);
}

// One input: units for the UTF-16 kernels, or bytes for the byte kernels.
template <class T> struct Row {
    std::vector<T> data;
    std::string name;
    T special; // the unit or byte the row is about: what findFirst looks for
};

constexpr std::size_t kLength = 80; // past 64 and past five 16-unit vectors

// Every length up to kLength of each fill, then each special at every position of
// kLength of the first fill, alone and from there to the end.
template <class T> std::vector<Row<T>> table(T fill, T otherFill, const std::vector<T>& specials) {
    std::vector<Row<T>> rows;
    for (std::size_t length = 0; length <= kLength; ++length) {
        for (const T f : {fill, otherFill})
            rows.push_back(
                {std::vector<T>(length, f), std::to_string(length) + " of " + unitName(f), f});
    }
    for (const T special : specials) {
        for (std::size_t at = 0; at < kLength; ++at) {
            for (const bool run : {false, true}) {
                Row<T> row{std::vector<T>(kLength, fill),
                           unitName(special) + (run ? " from " : " at ") + std::to_string(at) +
                               " of " + std::to_string(kLength) + " " + unitName(fill),
                           special};
                std::fill(row.data.begin() + std::ptrdiff_t(at),
                          run ? row.data.end() : row.data.begin() + std::ptrdiff_t(at + 1),
                          special);
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

// The units that the masks are asked for in src/, each beside units that differ from
// it in one byte or one bit (a compare of bytes or of signed lanes would take them for
// it), and the edges of ASCII, of a byte and of a signed 16-bit lane.
std::vector<char16_t> specialUnits() {
    const char16_t sought[] = {u'\t', u' ', u'"', u'\r', u'\n', u'#', u':', u',', u'A', u'W', u'N'};
    std::vector<char16_t> units = {0x0000, 0x007F, 0x0080, 0x00FF, 0x0100, 0x017F, 0x3042, 0x7FFF,
                                   0x8000, 0xFF7F, 0xFF80, 0xFFFF,
                                   // the edges of three bytes of UTF-8 and of the surrogates
                                   0x07FF, 0x0800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000};
    for (const char16_t c : sought) {
        units.push_back(c);
        units.push_back(static_cast<char16_t>(c + 1));
        units.push_back(static_cast<char16_t>(c | 0x0100));
        units.push_back(static_cast<char16_t>(c << 8));
        units.push_back(static_cast<char16_t>(c | 0x8000));
    }
    return units;
}

// A copy of the row that starts `start` elements into a block of its own exact size,
// so that AddressSanitizer sees a read past the row's end.
template <class T> struct Placed {
    std::vector<T> block;
    const T* p;
    Placed(const Row<T>& row, std::size_t start)
        : block(start + row.data.size()) {
        std::copy(row.data.begin(), row.data.end(), block.begin() + std::ptrdiff_t(start));
        p = block.data() + start;
    }
};

std::string where(std::size_t start, std::size_t n, const std::string& row) {
    return "(start " + std::to_string(start) + ", n " + std::to_string(n) + ") of " + row;
}

template <class Set> void checkUnits(const Row<char16_t>& row) {
    const Placed<char16_t> whole(row, 0);
    for (std::size_t at = 0; at + 16 <= row.data.size(); ++at) {
        const std::string from = "from " + std::to_string(at) + " of " + row.name;
        k::check::forEachMaskSet(
            [&](auto chars) { expect(k::check::mask16<Set>(chars, whole.p + at), from); });
        if (at + 64 <= row.data.size())
            k::check::forEachMask64Char(
                [&](auto chars) { expect(k::check::mask64<Set>(chars, whole.p + at), from); });
    }
    for (std::size_t n = 0; n <= row.data.size(); ++n) {
        // Every alignment of a 16-byte vector, as n goes; what follows n stays there to
        // be overlooked.
        const std::size_t start = n % 8;
        const Placed<char16_t> in(row, start);
        const std::string at = where(start, n, row.name);
        expect(k::check::findFirst<Set>(in.p, n, row.special), at);
        expect(k::check::findFirst<Set>(in.p, n, u'\r'), at);
        expect(k::check::narrowAscii<Set>(in.p, n), at);
        expect(k::check::utf8ThreeByte<Set>(in.p, n), at);
    }
}

template <class Set> void checkBytes(const Row<unsigned char>& row) {
    for (std::size_t n = 0; n <= row.data.size(); ++n) {
        const std::size_t start = n % 16;
        const Placed<unsigned char> in(row, start);
        const std::string at = where(start, n, row.name);
        expect(k::check::asciiPrefix<Set>(in.p, n), at);
        expect(k::check::widenAscii<Set>(in.p, n), at);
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
    if (const auto mask = Set::template mask16<u'\t', u' ', u'"'>(p); mask != 0x8009u)
        fail(set + "::mask16<'\\t',' ','\"'> gives " + k::check::hex(mask) + ", not 0x8009");
    if (const auto mask = Set::template mask16<u'\r'>(p + 1); mask != 0x8000u)
        fail(set + "::mask16<'\\r'> from 1 gives " + k::check::hex(mask) + ", not 0x8000");
    if (const auto mask = Set::template mask64<u'\r'>(p); mask != (1ull << 16 | 1ull << 63))
        fail(set + "::mask64<'\\r'> gives " + k::check::hex(mask) + ", not 1 << 16 | 1 << 63");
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

    checkKnownAnswers<k::Scalar>();
    checkKnownAnswers<k::Active>();
    // Where Active is Scalar, this holds it to itself: what AddressSanitizer sees then.
    const auto units = table<char16_t>(u'a', u'\u3042', specialUnits());
    for (const auto& row : units)
        checkUnits<k::Active>(row);
    const auto bytes =
        table<unsigned char>('a', 0x7F, {0x00, 0x7F, 0x80, 0x81, 0xBF, 0xC0, 0xFE, 0xFF});
    for (const auto& row : bytes)
        checkBytes<k::Active>(row);

    std::printf("tst_kernels: %zu unit rows and %zu byte rows, %ld calls of %s beside Scalar, "
                "%d failures\n",
                units.size(), bytes.size(), calls, active, failures);
    return failures == 0 ? 0 : 1;
}
