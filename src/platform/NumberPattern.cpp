#include "platform/NumberPattern.h"

#include "platform/Text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Longest fixed-point text the plain path builds in its buffer (309 integer
// digits of the largest double plus the fraction); longer ones use ::Format.
constexpr int kBuffer = 640;

}  // namespace

NumberPattern::NumberPattern(const QString &pattern) : m_pattern(pattern)
{
    // Plain: an optional "-" (the sign it prints is the one every negative
    // number gets anyway), then only "0", "#" and at most one ".", ending on
    // a digit placeholder. Everything else keeps to ::Format.
    qsizetype at = 0;
    if (at < pattern.size() && pattern[at] == u'-')
        ++at;
    if (at == pattern.size())
        return;
    bool inFraction = false, sawDigit = false;
    for (; at < pattern.size(); ++at) {
        const QChar c = pattern[at];
        if (c == u'.') {
            if (inFraction)
                return;
            inFraction = true;
        } else if (c == u'0' || c == u'#') {
            sawDigit = true;
            if (inFraction) {
                ++m_fracLen;
                if (c == u'0')
                    m_fracZeros = m_fracLen;
            } else if (c == u'0') {
                ++m_intZeros;
            }
        } else {
            return;
        }
    }
    const QChar lastChar = pattern.back();
    m_plain = sawDigit && (lastChar == u'0' || lastChar == u'#') && m_intZeros + m_fracLen < kBuffer / 2;
}

QString NumberPattern::Format(double value) const
{
    QString out;
    AppendTo(out, value);
    return out;
}

void NumberPattern::AppendTo(QString &out, double value) const
{
    if (!m_plain || !std::isfinite(value)) {
        out += ::Format(value, m_pattern);
        return;
    }
    // The shortest exact digits of |value| and where its point falls.
    char digits[32];
    int digitCount = 0;
    int pointPos = 0;
    if (value != 0) {
        char sci[40];
        const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
        const char *e = static_cast<const char *>(std::memchr(sci, 'e', size_t(r.ptr - sci)));
        for (const char *p = sci; p < e; ++p)
            if (*p != '.')
                digits[digitCount++] = *p;
        int exponent = 0;
        std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);
        pointPos = exponent + 1;
        while (digitCount > 0 && digits[digitCount - 1] == '0')
            --digitCount;
    }
    int intLen = std::max(pointPos, 0);
    if (intLen + m_fracLen + 2 > kBuffer) {
        out += ::Format(value, m_pattern);
        return;
    }
    // Integer digits then exactly m_fracLen fraction digits, rounded half
    // away from zero; one spare place in front for a carry.
    char grid[kBuffer];
    char *all = grid + 1;
    const int keep = intLen + m_fracLen;
    int filled = 0;
    if (pointPos < 0)
        for (int i = 0; i < -pointPos && filled < keep + 1; ++i)
            all[filled++] = '0';
    for (int i = 0; i < digitCount && filled < keep + 1; ++i)
        all[filled++] = digits[i];
    bool roundUp = false;
    if (filled > keep)
        roundUp = all[keep] >= '5';
    for (int i = std::min(filled, keep); i < keep; ++i)
        all[i] = '0';
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (all[i] == '9') {
                all[i] = '0';
            } else {
                ++all[i];
                break;
            }
        }
        if (i < 0) {
            *--all = '1';
            ++intLen;
        }
    }
    const char *intBegin = all;
    const char *intEnd = all + intLen;
    while (intBegin < intEnd && *intBegin == '0')
        ++intBegin;
    const char *fracBegin = intEnd;
    const char *fracEnd = intEnd + m_fracLen;
    while (fracEnd - fracBegin > m_fracZeros && fracEnd > fracBegin && fracEnd[-1] == '0')
        --fracEnd;
    bool isZero = intBegin == intEnd;
    for (const char *p = fracBegin; isZero && p < fracEnd; ++p)
        isZero = *p == '0';

    char text[kBuffer + 8];
    int n = 0;
    if (value < 0 && !isZero)
        text[n++] = '-';
    for (int pad = m_intZeros - int(intEnd - intBegin); pad > 0; --pad)
        text[n++] = '0';
    std::memcpy(text + n, intBegin, size_t(intEnd - intBegin));
    n += int(intEnd - intBegin);
    if (fracEnd > fracBegin) {
        text[n++] = '.';
        std::memcpy(text + n, fracBegin, size_t(fracEnd - fracBegin));
        n += int(fracEnd - fracBegin);
    }
    out += QLatin1String(text, n);
}
