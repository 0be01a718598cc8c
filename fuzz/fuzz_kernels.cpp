// Every kernel of kernels::Active beside Scalar, the plain definition, on the input.
// Byte 0 sets the start within the buffer (its low four bits, for every alignment of a
// 16-byte vector), bytes 1 and 2 the unit findFirst looks for; the rest is read as
// bytes, as UTF-16 units two bytes each, and as units one byte each, where the bytes
// from 0xF0 stand for the units that the vector compares could mistake.

#include "../tests/kernels/kernelcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace k = nuberan::kernels;

namespace {

void require(const std::string& difference, std::size_t at, std::size_t n) {
    if (difference.empty())
        return;
    std::fprintf(stderr, "property broken: %s, from %zu of %zu\n", difference.c_str(), at, n);
    std::abort();
}

// `units` is a block of its exact size, so that AddressSanitizer sees a read past its end.
void checkUnits(const std::vector<char16_t>& units, std::size_t start, char16_t c) {
    const std::size_t n = units.size();
    for (std::size_t at = 0; at + 16 <= n; ++at) {
        k::check::forEachMaskSet([&](auto chars) {
            require(k::check::mask16<k::Active>(chars, units.data() + at), at, n);
        });
        if (at + 64 <= n)
            k::check::forEachMask64Char([&](auto chars) {
                require(k::check::mask64<k::Active>(chars, units.data() + at), at, n);
            });
    }
    const std::size_t from = start < n ? start : n;
    for (const char16_t sought : {c, u'\r'})
        require(k::check::findFirst<k::Active>(units.data() + from, n - from, sought), from, n);
    require(k::check::narrowAscii<k::Active>(units.data() + from, n - from), from, n);
    require(k::check::utf8ThreeByte<k::Active>(units.data() + from, n - from), from, n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const std::size_t start = data[0] & 15u;
    const auto sought = static_cast<char16_t>(data[1] | data[2] << 8);
    const std::vector<unsigned char> bytes(data + 3, data + size);
    const std::size_t from = start < bytes.size() ? start : bytes.size();
    require(k::check::asciiPrefix<k::Active>(bytes.data() + from, bytes.size() - from), from,
            bytes.size());
    require(k::check::widenAscii<k::Active>(bytes.data() + from, bytes.size() - from), from,
            bytes.size());

    std::vector<char16_t> pairs(bytes.size() / 2);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    checkUnits(pairs, start, sought);

    static constexpr char16_t kEdges[16] = {0x0080, 0x00FF, 0x0100, 0x017F, 0x3042, 0x7FFF,
                                            0x8000, 0xFF7F, 0xFF80, 0xFFFF, 0x0D00, 0x010D,
                                            0x800D, 0x0A00, 0x2200, 0x0922};
    std::vector<char16_t> wide(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        wide[i] = bytes[i] >= 0xF0 ? kEdges[bytes[i] - 0xF0] : char16_t(bytes[i]);
    checkUnits(wide, start, sought);
    return 0;
}
