/*
 * Works in blocks of 8 or 16: a comparison leaves each lane all ones or zero, movemask makes bits
 * of the lanes, and countr_zero finds the first that matters. What does not fill a block goes to a
 * plain loop or, in utf8ThreeByte, to Scalar, so that no load or store leaves the room that n
 * promises. The mask functions take no length and read their 16 or 64 units in full. Loads from
 * the input and stores to the output are unaligned, so those pointers need no 16-byte boundary.
 */
#pragma once

// The kernels with SSE2, which every x86-64 processor has. Included by kernels.h
// when the build targets it; include that instead.

#include "kernels/scalar.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <initializer_list>

namespace nuberan::kernels {

struct Sse2 {
    template <char16_t... Cs> static std::uint32_t mask16(const char16_t* p) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        // Signed saturation keeps a lane of all ones (-1) as the byte 0xFF and zero as 0, so
        // movemask gives one bit per unit. `low` must come first to put p[0] at bit 0.
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(anyOf<Cs...>(low), anyOf<Cs...>(high))));
    }

    template <char16_t C> static std::uint64_t mask64(const char16_t* p) {
        // Each part is widened before its shift: a 32-bit value shifted by 32 or 48 would be
        // undefined.
        return std::uint64_t(mask16<C>(p)) | std::uint64_t(mask16<C>(p + 16)) << 16 |
               std::uint64_t(mask16<C>(p + 32)) << 32 | std::uint64_t(mask16<C>(p + 48)) << 48;
    }

    static std::size_t findFirst(const char16_t* p, std::size_t n, char16_t c) {
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
        std::size_t i = 0;
        // i never passes n, so the unsigned n - i cannot wrap; with n below 8 the loop is skipped.
        for (; n - i >= 8; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // movemask gives two bits per 16-bit lane, hence the halving: a first match in lane 3
            // sets bits 6 and 7, and 6 / 2 = 3.
            if (const auto mask =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)));
                mask != 0)
                return i + std::countr_zero(mask) / 2;
        }
        for (; i < n; ++i) {
            if (p[i] == c)
                return i;
        }
        return n;
    }

    static std::size_t widenAscii(const unsigned char* in, std::size_t n, char16_t* out) {
        const __m128i zero = _mm_setzero_si128();
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            // Stored whole: what lies past the first other byte is left undefined.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
            // Here a lane is one byte and its top bit is the test itself, so the bit number is the
            // index without halving.
            if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v)); mask != 0)
                return i + std::countr_zero(mask);
        }
        for (; i < n && in[i] < 0x80; ++i)
            out[i] = in[i];
        return i;
    }

    static std::size_t narrowAscii(const char16_t* in, std::size_t n, char* out) {
        const __m128i zero = _mm_setzero_si128();
        // The bits that are clear in every ASCII unit. Testing them avoids an order comparison,
        // which SSE2 has only signed: units from 0x8000 on would count as negative, so below 0x80.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
            // Exact for every unit below 0x80; the rest is left undefined.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
            // Two bits per unit, set where the unit is ASCII.
            const auto asciiA = static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero)));
            const auto asciiB = static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, high), zero)));
            // Inverted so that the first unit that is not ASCII gives the lowest set bit: if that
            // is unit 5, bits 10 and 11 of `ascii` are clear, and 10 / 2 = 5.
            if (const std::uint32_t ascii = asciiA | asciiB << 16; ascii != 0xFFFFFFFFu)
                return i + std::countr_zero(~ascii) / 2;
        }
        for (; i < n && in[i] < 0x80; ++i)
            out[i] = static_cast<char>(in[i]);
        return i;
    }

    static std::size_t utf8ThreeByte(const char16_t* in, std::size_t n, char* out) {
        const auto splat = [](int unit) { return _mm_set1_epi16(static_cast<short>(unit)); };
        const __m128i low6 = splat(0x3F);
        const __m128i trail = splat(0x80);
        const __m128i low24 = _mm_set1_epi64x(0xFFFFFF);
        std::size_t i = 0;
        for (; n - i >= 8; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            // The top five bits decide: 0 means below U+0800, 0xD800 means a surrogate (U+D800 to
            // U+DFFF). Either ends the run.
            const __m128i top5 = _mm_and_si128(v, splat(0xF800));
            const auto other = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi16(top5, _mm_setzero_si128()), _mm_cmpeq_epi16(top5, splat(0xD800)))));
            // Each lane's lead and second byte, then its third in `third`: interleaved,
            // four bytes a character, of which two halves of six bytes are made.
            const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 12), splat(0xE0));
            const __m128i second = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), low6), trail);
            const __m128i third = _mm_or_si128(_mm_and_si128(v, low6), trail);
            // x86 is little-endian, so the second byte, shifted up, lands after the lead byte in
            // memory.
            const __m128i first = _mm_or_si128(lead, _mm_slli_epi16(second, 8));
            alignas(16) char bytes[32];
            std::size_t at = 0;
            for (const __m128i words :
                 {_mm_unpacklo_epi16(first, third), _mm_unpackhi_epi16(first, third)}) {
                // Each 64-bit half holds two characters as three bytes and a zero each. The copy
                // shifted down by one byte closes the gap between them, leaving six bytes of text
                // and then two zeros.
                const __m128i pairs = _mm_or_si128(
                    _mm_and_si128(words, low24), _mm_andnot_si128(low24, _mm_srli_epi64(words, 8)));
                // Stores eight bytes of which six count; the next store, six bytes on, overwrites
                // the two zeros. The last one ends at 12 + 6 + 8 = 26, which is why `bytes` is
                // larger than the 24 copied out.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + at), pairs);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + at + 6),
                                 _mm_unpackhi_epi64(pairs, pairs));
                at += 12;
            }
            // Stored whole: Japanese runs are mostly shorter than a block, and what
            // lies past the first other unit is left undefined.
            std::memcpy(out + 3 * i, bytes, 24);
            if (other != 0)
                return i + std::countr_zero(other) / 2;
        }
        // Every unit before i took three bytes, so the tail continues at 3 * i.
        return i + Scalar::utf8ThreeByte(in + i, n - i, out + 3 * i);
    }

    static std::size_t asciiPrefix(const unsigned char* p, std::size_t n) {
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v)); mask != 0)
                return i + std::countr_zero(mask);
        }
        while (i < n && p[i] < 0x80)
            ++i;
        return i;
    }

private:
    // Lanes come out as all ones or all zeros and nothing between, which the saturating pack in
    // mask16 relies on.
    template <char16_t... Cs> static __m128i anyOf(__m128i v) {
        __m128i found = _mm_setzero_si128();
        ((found = _mm_or_si128(found, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(Cs))))),
         ...);
        return found;
    }
};

} // namespace nuberan::kernels
