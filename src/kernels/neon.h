#pragma once

// The kernels with NEON, which every AArch64 processor has. Included by kernels.h
// when the build targets it; include that instead. Built and tested under qemu-user
// by tools/test-aarch64.

#include "kernels/scalar.h"

#include <arm_neon.h>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace nuberan::kernels {

struct Neon {
    template <char16_t... Cs> static std::uint32_t mask16(const char16_t* p) {
        return bits(anyOf<Cs...>(load(p)), anyOf<Cs...>(load(p + 8)));
    }

    template <char16_t C> static std::uint64_t mask64(const char16_t* p) {
        return std::uint64_t(mask16<C>(p)) | std::uint64_t(mask16<C>(p + 16)) << 16 |
               std::uint64_t(mask16<C>(p + 32)) << 32 | std::uint64_t(mask16<C>(p + 48)) << 48;
    }

    static std::size_t findFirst(const char16_t* p, std::size_t n, char16_t c) {
        const uint16x8_t wanted = vdupq_n_u16(c);
        std::size_t i = 0;
        for (; n - i >= 8; i += 8) {
            // One byte per unit, 0xFF where it is c.
            const std::uint64_t found =
                vget_lane_u64(vreinterpret_u64_u8(vmovn_u16(vceqq_u16(load(p + i), wanted))), 0);
            if (found != 0)
                return i + std::countr_zero(found) / 8;
        }
        for (; i < n; ++i) {
            if (p[i] == c)
                return i;
        }
        return n;
    }

    static std::size_t widenAscii(const unsigned char* in, std::size_t n, char16_t* out) {
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const uint8x16_t v = vld1q_u8(in + i);
            // Stored whole: what lies past the first other byte is left undefined.
            vst1q_u16(reinterpret_cast<std::uint16_t*>(out + i), vmovl_u8(vget_low_u8(v)));
            vst1q_u16(reinterpret_cast<std::uint16_t*>(out + i + 8), vmovl_high_u8(v));
            if (vmaxvq_u8(v) >= 0x80)
                return i + firstHigh(v);
        }
        for (; i < n && in[i] < 0x80; ++i)
            out[i] = in[i];
        return i;
    }

    static std::size_t narrowAscii(const char16_t* in, std::size_t n, char* out) {
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const uint16x8_t a = load(in + i);
            const uint16x8_t b = load(in + i + 8);
            // Exact for every unit below 0x80; the rest is left undefined.
            vst1q_u8(reinterpret_cast<std::uint8_t*>(out + i),
                     vcombine_u8(vmovn_u16(a), vmovn_u16(b)));
            if (vmaxvq_u16(vmaxq_u16(a, b)) >= 0x80) {
                // 0xFF for each unit at or above U+0080, 0 for the others.
                const uint16x8_t high = vdupq_n_u16(0x7F);
                return i + firstHigh(vcombine_u8(vmovn_u16(vcgtq_u16(a, high)),
                                                 vmovn_u16(vcgtq_u16(b, high))));
            }
        }
        for (; i < n && in[i] < 0x80; ++i)
            out[i] = static_cast<char>(in[i]);
        return i;
    }

    static std::size_t utf8ThreeByte(const char16_t* in, std::size_t n, char* out) {
        std::size_t i = 0;
        for (; n - i >= 8; i += 8) {
            const uint16x8_t v = vld1q_u16(reinterpret_cast<const uint16_t*>(in + i));
            const uint16x8_t top5 = vandq_u16(v, vdupq_n_u16(0xF800));
            if (vmaxvq_u16(vorrq_u16(vceqq_u16(top5, vdupq_n_u16(0)),
                                     vceqq_u16(top5, vdupq_n_u16(0xD800)))) != 0)
                break;
            const uint16x8_t low6 = vdupq_n_u16(0x3F);
            const uint16x8_t trail = vdupq_n_u16(0x80);
            uint8x8x3_t bytes;
            bytes.val[0] = vmovn_u16(vorrq_u16(vshrq_n_u16(v, 12), vdupq_n_u16(0xE0)));
            bytes.val[1] = vmovn_u16(vorrq_u16(vandq_u16(vshrq_n_u16(v, 6), low6), trail));
            bytes.val[2] = vmovn_u16(vorrq_u16(vandq_u16(v, low6), trail));
            vst3_u8(reinterpret_cast<uint8_t*>(out + 3 * i), bytes);
        }
        return i + Scalar::utf8ThreeByte(in + i, n - i, out + 3 * i);
    }

    static std::size_t asciiPrefix(const unsigned char* p, std::size_t n) {
        std::size_t i = 0;
        for (; n - i >= 16; i += 16) {
            const uint8x16_t v = vld1q_u8(p + i);
            if (vmaxvq_u8(v) >= 0x80)
                return i + firstHigh(v);
        }
        while (i < n && p[i] < 0x80)
            ++i;
        return i;
    }

private:
    static uint16x8_t load(const char16_t* p) {
        return vld1q_u16(reinterpret_cast<const std::uint16_t*>(p));
    }

    template <char16_t... Cs> static uint16x8_t anyOf(uint16x8_t v) {
        uint16x8_t found = vdupq_n_u16(0);
        ((found = vorrq_u16(found, vceqq_u16(v, vdupq_n_u16(Cs)))), ...);
        return found;
    }

    // Bit k for each lane k of the two that is all ones, the low half first. NEON has
    // no movemask: each lane keeps its own bit, and the lanes are added up.
    static std::uint32_t bits(uint16x8_t low, uint16x8_t high) {
        static constexpr std::uint16_t kWeights[8] = {1, 2, 4, 8, 16, 32, 64, 128};
        const uint16x8_t weights = vld1q_u16(kWeights);
        return std::uint32_t(vaddvq_u16(vandq_u16(low, weights))) |
               std::uint32_t(vaddvq_u16(vandq_u16(high, weights))) << 8;
    }

    // The lane of the first byte at or above 0x80, of a vector that has one. Narrowing
    // each pair of bytes shifted right by 4 keeps four bits of each.
    static std::size_t firstHigh(uint8x16_t v) {
        const uint8x16_t high = vcgeq_u8(v, vdupq_n_u8(0x80));
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(high), 4);
        return std::countr_zero(vget_lane_u64(vreinterpret_u64_u8(nibbles), 0)) / 4;
    }
};

} // namespace nuberan::kernels
