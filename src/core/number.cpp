#include "core/number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace nuberan {

double leadingNumber(QStringView text) {
    // The digits are normalised before conversion: at most kKept significant ones,
    // then one "1" standing for any non-zero digits cut off, which keeps the
    // rounding exact (a double needs fewer than 770). A value of any length thus
    // costs a small fixed buffer, and the scale of the number is known even when
    // it lies beyond a double's range.
    constexpr std::size_t kKept = 800;
    constexpr qint64 kExponentCap = qint64(1) << 40;
    qsizetype i = 0;
    const auto peek = [&]() -> char16_t {
        while (i < text.size() && text[i] == u' ')
            ++i;
        return i < text.size() ? text[i].unicode() : u'\0';
    };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };

    std::string digits;
    bool cutNonZero = false;
    qint64 scale = 0; // value = digits × 10^scale
    qsizetype mantissaDigits = 0;
    const auto takeDigit = [&](char16_t c, bool fraction) {
        ++mantissaDigits;
        if (digits.empty() && c == u'0') {
            scale -= fraction; // a leading zero counts only after the point
            return;
        }
        if (digits.size() < kKept) {
            digits.push_back(static_cast<char>(c));
            scale -= fraction;
        } else {
            cutNonZero = cutNonZero || c != u'0';
            scale += !fraction;
        }
    };

    bool negative = false;
    if (const char16_t c = peek(); c == u'+' || c == u'-') {
        negative = c == u'-';
        ++i;
    }
    while (isDigit(peek()))
        takeDigit(text[i++].unicode(), false);
    if (peek() == u'.') {
        ++i;
        while (isDigit(peek()))
            takeDigit(text[i++].unicode(), true);
    }
    if (mantissaDigits == 0)
        return 0.0;
    if (const char16_t e = peek(); e == u'e' || e == u'E') {
        const qsizetype exponentAt = ++i;
        bool negativeExponent = false;
        if (const char16_t c = peek(); c == u'+' || c == u'-') {
            negativeExponent = c == u'-';
            ++i;
        }
        qint64 exponent = 0;
        bool any = false;
        while (isDigit(peek())) {
            exponent = std::min(kExponentCap, exponent * 10 + (text[i++].unicode() - u'0'));
            any = true;
        }
        if (any)
            scale += negativeExponent ? -exponent : exponent;
        else
            i = exponentAt; // "3e" is 3
    }
    if (digits.empty())
        return negative ? -0.0 : 0.0;
    if (cutNonZero) {
        digits.push_back('1');
        --scale;
    }
    // Order of magnitude: the number lies in [10^magnitude, 10^(magnitude + 1)).
    const qint64 magnitude = scale + static_cast<qint64>(digits.size()) - 1;
    double value = 0.0;
    if (magnitude > 400) {
        value = std::numeric_limits<double>::infinity();
    } else if (magnitude < -400) {
        value = 0.0;
    } else {
        digits += 'e';
        digits += std::to_string(scale);
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        Q_UNUSED(ptr);
        if (ec == std::errc::result_out_of_range)
            value = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

} // namespace nuberan
