#include "script/ScriptText.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string ScriptText::FromInteger(int64_t value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string ScriptText::FromDouble(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    // Whole values are written as plain digits; others in the shortest form
    // that reads back exactly.
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

double ScriptText::Val(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i + 1 < n && s[i] == '&' && (s[i + 1] == 'h' || s[i + 1] == 'H')) {
        uint64_t v = 0;
        size_t k = i + 2;
        int digits = 0;
        for (; k < n && digits < 16; ++k, ++digits) {
            char c = s[k];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0)
                break;
            v = (v << 4) | uint64_t(d);
        }
        return double(int64_t(v));
    }
    size_t start = i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digitsStart = i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i;
    bool any = i > digitsStart;
    if (i < n && s[i] == '.') {
        size_t k = i + 1;
        while (k < n && s[k] >= '0' && s[k] <= '9')
            ++k;
        if (k > i + 1 || any) {
            any = any || k > i + 1;
            i = k;
        }
    }
    if (!any)
        return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t k = i + 1;
        if (k < n && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (k < n && s[k] >= '0' && s[k] <= '9') {
            while (k < n && s[k] >= '0' && s[k] <= '9')
                ++k;
            i = k;
        }
    }
    std::string num(s.substr(start, i - start));
    if (!num.empty() && num[0] == '+')
        num.erase(0, 1);
    return std::strtod(num.c_str(), nullptr);
}

namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

QString toQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

int ScriptText::Compare(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    int r = toQ(a).compare(toQ(b), Qt::CaseInsensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool ScriptText::Equal(std::string_view a, std::string_view b)
{
    if (a.size() == b.size()) {
        size_t i = 0;
        for (; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80)
                break;
            if (fold(x) != fold(y))
                return false;
        }
        if (i == a.size())
            return true;
    } else if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return Compare(a, b) == 0;
}

size_t ScriptText::Find(std::string_view h, std::string_view needle, size_t from)
{
    if (needle.empty())
        return from <= h.size() ? from : std::string_view::npos;
    if (from > h.size())
        return std::string_view::npos;
    if (isAscii(needle)) {
        const unsigned char first = fold(static_cast<unsigned char>(needle[0]));
        for (size_t i = from; i + needle.size() <= h.size(); ++i) {
            if (fold(static_cast<unsigned char>(h[i])) != first)
                continue;
            size_t k = 1;
            while (k < needle.size() && fold(static_cast<unsigned char>(h[i + k])) == fold(static_cast<unsigned char>(needle[k])))
                ++k;
            if (k == needle.size())
                return i;
        }
        return std::string_view::npos;
    }
    // Non-ASCII needles: compare through Qt's case folding, mapping the
    // result back to a byte offset.
    QString hq = toQ(h.substr(from));
    qsizetype at = hq.indexOf(toQ(needle), 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::string_view::npos;
    return from + size_t(hq.left(at).toUtf8().size());
}

std::string ScriptText::Upper(std::string_view s)
{
    if (isAscii(s)) {
        std::string r(s);
        for (char &c : r)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        return r;
    }
    QByteArray b = toQ(s).toUpper().toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

std::string ScriptText::Lower(std::string_view s)
{
    if (isAscii(s)) {
        std::string r(s);
        for (char &c : r)
            c = char(fold(static_cast<unsigned char>(c)));
        return r;
    }
    QByteArray b = toQ(s).toLower().toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

int64_t ScriptText::Length(std::string_view s)
{
    int64_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

size_t ScriptText::ByteOffset(std::string_view s, int64_t characters)
{
    if (characters <= 0)
        return 0;
    size_t i = 0;
    int64_t seen = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == characters)
                return i;
            ++seen;
        }
        ++i;
    }
    return s.size();
}

int64_t ScriptText::CharacterIndex(std::string_view s, size_t byteOffset)
{
    return Length(s.substr(0, std::min(byteOffset, s.size())));
}

std::string ScriptText::Format(double value, std::string_view pattern)
{
    if (std::isnan(value) || std::isinf(value))
        return FromDouble(value);
    // Split the pattern into literal prefix, number part and literal suffix.
    size_t first = pattern.find_first_of("#0.,");
    if (first == std::string_view::npos)
        return std::string(pattern);
    size_t last = pattern.find_last_of("#0.,");
    std::string_view prefix = pattern.substr(0, first), number = pattern.substr(first, last - first + 1),
                     suffix = pattern.substr(last + 1);
    const bool percent = pattern.find('%') != std::string_view::npos;
    if (percent)
        value *= 100;
    size_t dot = number.find('.');
    std::string_view intPart = number.substr(0, dot), fracPart = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool grouping = false;
    for (char c : intPart) {
        if (c == '0')
            ++minInt;
        else if (c == ',')
            grouping = true;
    }
    for (char c : fracPart) {
        if (c == '0') {
            ++minFrac;
            ++maxFrac;
        } else if (c == '#') {
            ++maxFrac;
        }
    }
    const bool negative = value < 0;
    double a = std::fabs(value);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", std::min(maxFrac, 30), a);
    std::string digits(buf);
    std::string ip = digits, fp;
    if (size_t d = digits.find('.'); d != std::string::npos) {
        ip = digits.substr(0, d);
        fp = digits.substr(d + 1);
    }
    while ((int)fp.size() > minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    if (ip == "0" && minInt == 0)
        ip.clear();
    while ((int)ip.size() < minInt)
        ip.insert(ip.begin(), '0');
    if (grouping && ip.size() > 3) {
        std::string g;
        int count = 0;
        for (size_t i = ip.size(); i-- > 0;) {
            g.insert(g.begin(), ip[i]);
            if (++count % 3 == 0 && i > 0)
                g.insert(g.begin(), ',');
        }
        ip = g;
    }
    std::string out = ip;
    if (!fp.empty() || (dot != std::string_view::npos && minFrac > 0))
        out += "." + fp;
    if (out.empty())
        out = "0";
    auto literal = [&](std::string_view part, bool &signShown) {
        std::string r;
        for (char c : part) {
            if (c == '-') {
                if (negative)
                    r += '-';
                signShown = true;
            } else if (c == '+') {
                r += negative ? '-' : '+';
                signShown = true;
            } else if (c == '\\') {
                continue;
            } else {
                r += c;
            }
        }
        return r;
    };
    bool signShown = false;
    std::string pre = literal(prefix, signShown), post = literal(suffix, signShown);
    const bool zero = out.find_first_not_of("0.,") == std::string::npos;
    if (negative && !signShown && !zero)
        pre.insert(0, "-");
    return pre + out + post;
}
