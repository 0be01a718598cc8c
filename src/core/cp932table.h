#pragma once

// The decoding table of code page 932. The data lives in cp932table.cpp, which
// tools/gen_cp932.py writes from Python's cp932 decoder.
namespace nuberan::cp932::table {

// Lead bytes 0x81-0x9F and 0xE0-0xFC, one row each.
inline constexpr int kLeadCount = 60;
// Rows run from trail 0x40 up to 0xFF, so that any byte from 0x40 indexes a row
// without a second range check; 0x7F and 0xFD-0xFF stay unmapped.
inline constexpr int kTrailFirst = 0x40;
inline constexpr int kTrailCount = 0x100 - kTrailFirst;

// Row of a lead byte in kDouble, or -1 for a byte that stands alone.
constexpr int leadRow(unsigned char byte) {
    if (byte >= 0x81 && byte <= 0x9F)
        return byte - 0x81;
    if (byte >= 0xE0 && byte <= 0xFC)
        return byte - 0xE0 + (0x9F - 0x81 + 1);
    return -1;
}

// Character of each byte that stands alone; 0 at the lead bytes.
extern const char16_t kSingle[256];

// Character of each double-byte code at [leadRow(lead)][trail - kTrailFirst];
// 0 where the pair has no character.
extern const char16_t kDouble[kLeadCount][kTrailCount];

} // namespace nuberan::cp932::table
