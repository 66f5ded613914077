#include "script/ScriptText.h"

#include "platform/Text.h"

#include <QString>

#include <charconv>

std::string ScriptText::FromInteger(int64_t value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string ScriptText::FromDouble(double value)
{
    // The platform's number text, so scripts write numbers as the rest of
    // the system does.
    return NumberText(value).toStdString();
}

double ScriptText::Val(std::string_view s)
{
    return ::Val(QString::fromUtf8(s.data(), qsizetype(s.size())));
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
    return ::Format(value, QString::fromUtf8(pattern.data(), qsizetype(pattern.size()))).toStdString();
}
