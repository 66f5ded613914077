/*
 * Implements the functions scripts call for text, numbers, arrays, printing and input, and finds
 * them by name. The functions share one signature: they take the runtime, the evaluated arguments
 * and their count, and hand back a value. A static table ties script names to argument rules and
 * functions, and the name lookup hands out pointers into that table. A failure is raised on the
 * runtime, not thrown, and the function then returns an empty value, so code that makes several
 * values tests rt.throwing in between. Text is UTF-8 bytes, while scripts count characters from 1
 * and array elements from 0.
 */
#include "script/ScriptBuiltins.h"

#include "script/ScriptCells.h"
#include "script/ScriptOps.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptText.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using V = ScriptValue;
using B = ScriptBuiltin;

ScriptType T(ScriptType::Base b) { return ScriptType::of(b); }
// The view borrows the value's own bytes, so it may be used only while that value stays alive and
// unchanged.
std::string_view sv(const V &v) { return v.Bytes(); }
// Making a string can itself fail and set rt.throwing, which is why loops that call this check the
// flag after each string.
V str(ScriptRuntime &rt, std::string s) { return rt.newString(std::move(s)); }

V fStr(ScriptRuntime &rt, V *a, int) { return str(rt, ScriptOps::text(a[0])); }
V fVal(ScriptRuntime &, V *a, int) { return V::FromDouble(ScriptText::Val(sv(a[0]))); }
V fCDbl(ScriptRuntime &rt, V *a, int) { return ScriptOps::convert(rt, a[0], T(ScriptType::Double)); }
V fLen(ScriptRuntime &, V *a, int) { return V::FromInteger(ScriptText::Length(sv(a[0]))); }

V fLeft(ScriptRuntime &rt, V *a, int)
{
    // The script's count is in characters, so ByteOffset turns it into bytes first; cutting at the
    // raw count could split a multi-byte character.
    std::string_view s = sv(a[0]);
    return str(rt, std::string(s.substr(0, ScriptText::ByteOffset(s, a[1].rawInteger()))));
}

// Skips the first len - n characters: for "abcde" and 2, len is 5, so the text from character
// offset 3 on, "de", is returned.
V fRight(ScriptRuntime &rt, V *a, int)
{
    std::string_view s = sv(a[0]);
    int64_t len = ScriptText::Length(s), n = a[1].rawInteger();
    if (n <= 0)
        return str(rt, std::string());
    // Asking for the whole text or more gives back the argument itself, without making a new
    // string, and keeps len - n below from going negative.
    if (n >= len)
        return a[0];
    return str(rt, std::string(s.substr(ScriptText::ByteOffset(s, len - n))));
}

// Positions count from 1: for "abcdef", 3, 2 the text is cut at offset 2 to "cdef", and its first
// two characters give "cd". Without a count the rest of the text is returned.
V fMid(ScriptRuntime &rt, V *a, int n)
{
    std::string_view s = sv(a[0]);
    int64_t start = a[1].rawInteger();
    // A start below 1 is an error, whereas a count of zero or less, further down, merely gives an
    // empty text.
    if (start < 1) {
        rt.raiseOutOfBounds();
        return {};
    }
    size_t from = ScriptText::ByteOffset(s, start - 1);
    if (n < 3)
        return str(rt, std::string(s.substr(from)));
    int64_t count = a[2].rawInteger();
    if (count <= 0)
        return str(rt, std::string());
    std::string_view rest = s.substr(from);
    // The count is measured within rest, not s, because characters may differ in byte length and
    // an offset taken from the start of s would not fit here.
    return str(rt, std::string(rest.substr(0, ScriptText::ByteOffset(rest, count))));
}

// Returns the 1-based character position of the first match, or 0 when there is none. In the
// three-argument form the start comes first, so h shifts the two texts along by one; a start below
// 1 counts as 1.
V fInStr(ScriptRuntime &, V *a, int n)
{
    int64_t start = 1;
    int h = 0;
    if (n == 3) {
        start = std::max<int64_t>(1, a[0].rawInteger());
        h = 1;
    }
    std::string_view hay = sv(a[h]), needle = sv(a[h + 1]);
    // An empty needle is found at the start position itself, up to just past the last character:
    // in "abc" a start of 4 gives 4 and a start of 5 gives 0.
    if (needle.empty())
        return V::FromInteger(start <= ScriptText::Length(hay) + 1 ? start : 0);
    size_t at = ScriptText::Find(hay, needle, ScriptText::ByteOffset(hay, start - 1));
    if (at == std::string_view::npos)
        return V::FromInteger(0);
    // Find works in bytes, so the hit is turned back into a character index before 1 is added for
    // the script's counting.
    return V::FromInteger(ScriptText::CharacterIndex(hay, at) + 1);
}

// Copies the text piece by piece, putting the replacement where each match was. The search goes on
// in the source after the match, never in the output, so replacing "a" by "aa" in "aa" ends with
// "aaaa" instead of looping.
V replaceText(ScriptRuntime &rt, V *a, bool all)
{
    std::string_view s = sv(a[0]), find = sv(a[1]), with = sv(a[2]);
    // An empty search text would match without moving pos forward, so the text is returned as it
    // is.
    if (find.empty())
        return a[0];
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t at = ScriptText::Find(s, find, pos);
        if (at == std::string_view::npos)
            break;
        out.append(s.substr(pos, at - pos));
        out.append(with);
        pos = at + find.size();
        if (!all)
            break;
        // A long replacement can make the output far larger than its source, so once it passes
        // 4096 bytes the memory limit is asked at each match, before the result becomes a script
        // string.
        if (out.size() > 4096 && !rt.canHold(int64_t(out.size())))
            return {};
    }
    // Adds what follows the last replaced match, or the whole text when nothing matched.
    out.append(s.substr(pos));
    return str(rt, std::move(out));
}
V fReplace(ScriptRuntime &rt, V *a, int) { return replaceText(rt, a, false); }
V fReplaceAll(ScriptRuntime &rt, V *a, int) { return replaceText(rt, a, true); }

// Just these six ASCII characters count as blank. Testing single bytes cannot damage UTF-8, since
// the bytes of a multi-byte character are 0x80 or higher.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// Moves b and e towards each other and never past one another, so a text of blanks alone ends with
// b equal to e and gives an empty string.
V trimText(ScriptRuntime &rt, V *a, bool left, bool right)
{
    std::string_view s = sv(a[0]);
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && isSpace(s[b]))
            ++b;
    if (right)
        while (e > b && isSpace(s[e - 1]))
            --e;
    return str(rt, std::string(s.substr(b, e - b)));
}
V fTrim(ScriptRuntime &rt, V *a, int) { return trimText(rt, a, true, true); }
V fLTrim(ScriptRuntime &rt, V *a, int) { return trimText(rt, a, true, false); }
V fRTrim(ScriptRuntime &rt, V *a, int) { return trimText(rt, a, false, true); }
V fUpper(ScriptRuntime &rt, V *a, int) { return str(rt, ScriptText::Upper(sv(a[0]))); }
V fLower(ScriptRuntime &rt, V *a, int) { return str(rt, ScriptText::Lower(sv(a[0]))); }

// Fields separated by sep (found without regard to case), counted from 1.
std::vector<std::string_view> fields(std::string_view s, std::string_view sep)
{
    // The pieces are views into s and must not outlive it. Neighbouring or trailing separators
    // give empty fields, so "a,,b," yields "a", "", "b" and "".
    std::vector<std::string_view> out;
    // An empty separator cannot move the search forward, so the whole text counts as one field.
    if (sep.empty()) {
        out.push_back(s);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t at = ScriptText::Find(s, sep, pos);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(pos));
            return out;
        }
        out.push_back(s.substr(pos, at - pos));
        pos = at + sep.size();
    }
}

// Field 2 of "a,b,c" is "b". A number below 1 or past the last field gives an empty text rather
// than an error.
V fNthField(ScriptRuntime &rt, V *a, int)
{
    int64_t n = a[2].rawInteger();
    if (sv(a[0]).empty() || n < 1)
        return str(rt, std::string());
    auto f = fields(sv(a[0]), sv(a[1]));
    if (uint64_t(n) > f.size())
        return str(rt, std::string());
    return str(rt, std::string(f[size_t(n - 1)]));
}

V fCountFields(ScriptRuntime &, V *a, int)
{
    // As the platform counts them: an empty text is one empty field.
    return V::FromInteger(int64_t(fields(sv(a[0]), sv(a[1])).size()));
}

// Without a separator argument the text is split at single spaces, and an explicitly empty
// separator splits it into characters. An empty text gives an array with no elements, although
// CountFields reports 1 for it.
V fSplit(ScriptRuntime &rt, V *a, int n)
{
    std::vector<V> items;
    std::string_view s = sv(a[0]);
    std::string sep = n > 1 ? a[1].Bytes() : std::string(" ");
    if (!s.empty()) {
        if (sep.empty()) {
            for (size_t i = 0; i < s.size();) {
                size_t k = i + 1;
                // Bytes of the form 10xxxxxx continue a UTF-8 character, so k runs on to the next
                // lead byte and the character stays in one piece.
                while (k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80)
                    ++k;
                items.push_back(str(rt, std::string(s.substr(i, k - i))));
                // Stops at the first string that could not be made, so no array is built from a
                // partial list.
                if (rt.throwing)
                    return {};
                i = k;
            }
        } else {
            for (std::string_view f : fields(s, sep)) {
                items.push_back(str(rt, std::string(f)));
                if (rt.throwing)
                    return {};
            }
        }
    }
    return rt.newArray(std::move(items), T(ScriptType::String));
}

// Adds up the size first, so that the memory limit can refuse the result before its buffer is
// reserved. Elements that are not strings are turned into text as they are written.
V fJoin(ScriptRuntime &rt, V *a, int n)
{
    auto *items = a[0].ArrayElements();
    if (!items) {
        rt.raiseNil();
        return {};
    }
    std::string sep = n > 1 ? a[1].Bytes() : std::string(" ");
    std::string out;
    size_t total = 0;
    // Counts a separator for each item, one more than is written: three one-byte strings with a
    // one-byte separator ask for 6 bytes and fill 5.
    for (const V &v : *items)
        total += v.Bytes().size() + sep.size();
    if (!rt.canHold(int64_t(total)))
        return {};
    out.reserve(total);
    for (size_t i = 0; i < items->size(); ++i) {
        if (i)
            out += sep;
        const V &v = (*items)[i];
        if (v.kind() == V::Kind::String)
            out += v.Bytes();
        else
            out += ScriptOps::text(v);
    }
    return str(rt, std::move(out));
}

// Encodes one code point as UTF-8 in one to four bytes. For example, 233 falls below 0x800 and
// becomes C3 A9, and 8364 becomes E2 82 AC.
V fChr(ScriptRuntime &rt, V *a, int)
{
    int64_t c = a[0].rawInteger();
    // Values beyond Unicode's last code point, and the surrogates D800 to DFFF, have no valid
    // UTF-8 form and are raised as out of bounds.
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        rt.raiseOutOfBounds();
        return {};
    }
    std::string s;
    uint32_t u = uint32_t(c);
    if (u < 0x80) {
        s.push_back(char(u));
    } else if (u < 0x800) {
        s.push_back(char(0xC0 | (u >> 6)));
        s.push_back(char(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        s.push_back(char(0xE0 | (u >> 12)));
        s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        s.push_back(char(0x80 | (u & 0x3F)));
    } else {
        s.push_back(char(0xF0 | (u >> 18)));
        s.push_back(char(0x80 | ((u >> 12) & 0x3F)));
        s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        s.push_back(char(0x80 | (u & 0x3F)));
    }
    return str(rt, std::move(s));
}

// The reverse of Chr for the first character; an empty text gives 0. For C3 A9 the lead byte gives
// len 2, the mask 0x1F leaves 3, and 3 * 64 + 41 is 233.
V fAsc(ScriptRuntime &, V *a, int)
{
    std::string_view s = sv(a[0]);
    if (s.empty())
        return V::FromInteger(0);
    unsigned char c = static_cast<unsigned char>(s[0]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A plain ASCII byte, a byte that cannot lead a sequence, or a sequence cut short by the end
    // of the text yields the value of that byte alone.
    if (len == 1 || s.size() < size_t(len))
        return V::FromInteger(c);
    uint32_t u = c & (0x7F >> len);
    for (int i = 1; i < len; ++i)
        u = (u << 6) | (static_cast<unsigned char>(s[size_t(i)]) & 0x3F);
    return V::FromInteger(u);
}

V fFormat(ScriptRuntime &rt, V *a, int) { return str(rt, ScriptText::Format(a[0].ToDouble(), sv(a[1]))); }

// An Integer stays an Integer; another kind goes through Double. The negation uses subWrap because
// the lowest 64-bit integer has no positive counterpart, and a plain minus on it would be
// undefined in C++.
V fAbs(ScriptRuntime &, V *a, int)
{
    if (a[0].kind() == V::Kind::Integer)
        return V::FromInteger(a[0].rawInteger() < 0 ? ScriptOps::subWrap(0, a[0].rawInteger()) : a[0].rawInteger());
    return V::FromDouble(std::fabs(a[0].ToDouble()));
}
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
V fRound(ScriptRuntime &, V *a, int) { return V::FromDouble(std::round(a[0].ToDouble())); }
V fFloor(ScriptRuntime &, V *a, int) { return V::FromDouble(std::floor(a[0].ToDouble())); }
V fCeiling(ScriptRuntime &, V *a, int) { return V::FromDouble(std::ceil(a[0].ToDouble())); }
V fSqrt(ScriptRuntime &, V *a, int) { return V::FromDouble(std::sqrt(a[0].ToDouble())); }

// Compares as integers only when each argument is one, which keeps values above 2^53 exact. One
// Double among them makes the result a Double, so the smaller of 1 and 2.5 is 1.0. At least one
// argument is needed, and the table asks for two.
V minMax(V *a, int n, bool max)
{
    bool allInt = true;
    for (int i = 0; i < n; ++i)
        allInt = allInt && a[i].kind() == V::Kind::Integer;
    if (allInt) {
        int64_t r = a[0].rawInteger();
        for (int i = 1; i < n; ++i)
            r = max ? std::max(r, a[i].rawInteger()) : std::min(r, a[i].rawInteger());
        return V::FromInteger(r);
    }
    double r = a[0].ToDouble();
    for (int i = 1; i < n; ++i)
        r = max ? std::max(r, a[i].ToDouble()) : std::min(r, a[i].ToDouble());
    return V::FromDouble(r);
}
V fMin(ScriptRuntime &, V *a, int n) { return minMax(a, n, false); }
V fMax(ScriptRuntime &, V *a, int n) { return minMax(a, n, true); }

V fEndOfLine(ScriptRuntime &rt, V *, int) { return str(rt, "\n"); }
V fVarType(ScriptRuntime &, V *a, int) { return V::FromInteger(a[0].VarType()); }

// The kind test is what makes the cast valid. After a null result the error is already raised, so
// callers just return. The pointer is borrowed from the value and adds no reference.
ScriptArrayCell *arrayOf(ScriptRuntime &rt, const V &v)
{
    if (v.kind() != V::Kind::Array) {
        rt.raiseNil();
        return nullptr;
    }
    return static_cast<ScriptArrayCell *>(v.cell());
}

// Gives the last valid index, so an empty array answers -1; the size is made signed before the
// subtraction for that reason.
V fUbound(ScriptRuntime &rt, V *a, int)
{
    auto *c = arrayOf(rt, a[0]);
    return c ? V::FromInteger(int64_t(c->items.size()) - 1) : V();
}

// Makes room for one more element, charging the new space to the run's meter before reserving it.
// Capacity goes from 0 to 4 and is then at least doubled. On false the caller must not add the
// element, as the space was refused. Arrays without a meter grow uncharged.
bool growArray(ScriptRuntime &rt, ScriptArrayCell *c)
{
    if (c->items.size() == c->items.capacity()) {
        size_t more = std::max<size_t>(4, c->items.capacity());
        if (c->meter ? !rt.charge(c, int64_t(more * sizeof(V))) : false)
            return false;
        c->items.reserve(c->items.capacity() + more);
    }
    return true;
}

V fAppend(ScriptRuntime &rt, V *a, int)
{
    auto *c = arrayOf(rt, a[0]);
    if (!c)
        return {};
    // Conversion to the element type and growth come before the change, so a failure in either
    // leaves the elements as they were.
    V v = ScriptOps::convert(rt, a[1], c->element);
    if (rt.throwing || !growArray(rt, c))
        return {};
    c->items.push_back(std::move(v));
    return {};
}

V fInsert(ScriptRuntime &rt, V *a, int)
{
    auto *c = arrayOf(rt, a[0]);
    if (!c)
        return {};
    int64_t i = a[1].rawInteger();
    // An index equal to the size is allowed and appends; Remove refuses that same index, since no
    // element stands there.
    if (i < 0 || uint64_t(i) > c->items.size()) {
        rt.raiseOutOfBounds();
        return {};
    }
    V v = ScriptOps::convert(rt, a[2], c->element);
    if (rt.throwing || !growArray(rt, c))
        return {};
    c->items.insert(c->items.begin() + i, std::move(v));
    return {};
}

V fRemove(ScriptRuntime &rt, V *a, int)
{
    auto *c = arrayOf(rt, a[0]);
    if (!c)
        return {};
    int64_t i = a[1].rawInteger();
    if (i < 0 || uint64_t(i) >= c->items.size()) {
        rt.raiseOutOfBounds();
        return {};
    }
    c->items.erase(c->items.begin() + i);
    return {};
}

// Returns the first matching index from start on, or -1. A negative start counts as 0, and one
// past the end finds nothing.
V fIndexOf(ScriptRuntime &rt, V *a, int n)
{
    auto *c = arrayOf(rt, a[0]);
    if (!c)
        return {};
    int64_t start = n > 2 ? a[2].rawInteger() : 0;
    for (int64_t i = std::max<int64_t>(0, start); uint64_t(i) < c->items.size(); ++i) {
        const V &e = c->items[size_t(i)];
        bool equal;
        // Two strings use the script's text comparison, and an Integer may match a Double, so 2
        // finds 2.0. Two Integers must also agree in their raw values, because large ones can
        // round to the same Double. Other pairs are left to ScriptOps::same.
        if (e.kind() == V::Kind::String && a[1].kind() == V::Kind::String)
            equal = ScriptText::Equal(e.Bytes(), a[1].Bytes());
        else if ((e.kind() == V::Kind::Integer || e.kind() == V::Kind::Double)
                 && (a[1].kind() == V::Kind::Integer || a[1].kind() == V::Kind::Double))
            equal = e.ToDouble() == a[1].ToDouble() && (e.kind() != V::Kind::Integer || a[1].kind() != V::Kind::Integer || e.rawInteger() == a[1].rawInteger());
        else
            equal = ScriptOps::same(e, a[1]);
        if (equal)
            return V::FromInteger(i);
    }
    return V::FromInteger(-1);
}

V fPrint(ScriptRuntime &rt, V *a, int)
{
    rt.print(QString::fromStdString(ScriptOps::text(a[0])));
    return {};
}

V fInput(ScriptRuntime &rt, V *a, int)
{
    QString answer = rt.input(a[0].ToText());
    // Asking for input may raise an error, in which case the answer is dropped.
    if (rt.throwing)
        return {};
    QByteArray b = answer.toUtf8();
    return str(rt, std::string(b.constData(), size_t(b.size())));
}

// The functions read their arguments without checking count or kind, so the limits and parameter
// kinds in a row must fit what its function reads. The last kind repeats, so a lone B::Str covers
// the three texts of Replace. InStr has two rows because its optional start comes first. Pointers
// to these rows are handed out, so the vector must not change once built.
const std::vector<ScriptBuiltin> &table()
{
    static const std::vector<ScriptBuiltin> builtins = {
        {"Str", 1, 1, {B::Any}, B::Fixed, T(ScriptType::String), fStr},
        {"CStr", 1, 1, {B::Any}, B::Fixed, T(ScriptType::String), fStr},
        {"Val", 1, 1, {B::Str}, B::Fixed, T(ScriptType::Double), fVal},
        {"CDbl", 1, 1, {B::Any}, B::Fixed, T(ScriptType::Double), fCDbl},
        {"Len", 1, 1, {B::Str}, B::Fixed, T(ScriptType::Integer), fLen},
        {"Left", 2, 2, {B::Str, B::Int}, B::Fixed, T(ScriptType::String), fLeft},
        {"Right", 2, 2, {B::Str, B::Int}, B::Fixed, T(ScriptType::String), fRight},
        {"Mid", 2, 3, {B::Str, B::Int, B::Int}, B::Fixed, T(ScriptType::String), fMid},
        {"InStr", 2, 2, {B::Str, B::Str}, B::Fixed, T(ScriptType::Integer), fInStr},
        {"InStr", 3, 3, {B::Int, B::Str, B::Str}, B::Fixed, T(ScriptType::Integer), fInStr},
        {"Replace", 3, 3, {B::Str}, B::Fixed, T(ScriptType::String), fReplace},
        {"ReplaceAll", 3, 3, {B::Str}, B::Fixed, T(ScriptType::String), fReplaceAll},
        {"Trim", 1, 1, {B::Str}, B::Fixed, T(ScriptType::String), fTrim},
        {"LTrim", 1, 1, {B::Str}, B::Fixed, T(ScriptType::String), fLTrim},
        {"RTrim", 1, 1, {B::Str}, B::Fixed, T(ScriptType::String), fRTrim},
        {"Uppercase", 1, 1, {B::Str}, B::Fixed, T(ScriptType::String), fUpper},
        {"Lowercase", 1, 1, {B::Str}, B::Fixed, T(ScriptType::String), fLower},
        {"NthField", 3, 3, {B::Str, B::Str, B::Int}, B::Fixed, T(ScriptType::String), fNthField},
        {"CountFields", 2, 2, {B::Str}, B::Fixed, T(ScriptType::Integer), fCountFields},
        {"Split", 1, 2, {B::Str}, B::Fixed, ScriptType::arrayOf(T(ScriptType::String)), fSplit},
        {"Join", 1, 2, {B::Arr, B::Str}, B::Fixed, T(ScriptType::String), fJoin},
        {"Chr", 1, 1, {B::Int}, B::Fixed, T(ScriptType::String), fChr},
        {"Asc", 1, 1, {B::Str}, B::Fixed, T(ScriptType::Integer), fAsc},
        {"Format", 2, 2, {B::Dbl, B::Str}, B::Fixed, T(ScriptType::String), fFormat},
        {"Abs", 1, 1, {B::Num}, B::SameNumeric, T(ScriptType::Double), fAbs},
        {"Round", 1, 1, {B::Dbl}, B::Fixed, T(ScriptType::Double), fRound},
        {"Floor", 1, 1, {B::Dbl}, B::Fixed, T(ScriptType::Double), fFloor},
        {"Ceiling", 1, 1, {B::Dbl}, B::Fixed, T(ScriptType::Double), fCeiling},
        {"Sqrt", 1, 1, {B::Dbl}, B::Fixed, T(ScriptType::Double), fSqrt},
        {"Min", 2, -1, {B::Num}, B::MinMax, T(ScriptType::Double), fMin},
        {"Max", 2, -1, {B::Num}, B::MinMax, T(ScriptType::Double), fMax},
        {"EndOfLine", 0, 0, {}, B::Fixed, T(ScriptType::String), fEndOfLine},
        {"VarType", 1, 1, {B::Any}, B::Fixed, T(ScriptType::Integer), fVarType},
        {"Ubound", 1, 1, {B::Arr}, B::Fixed, T(ScriptType::Integer), fUbound},
        {"Append", 2, 2, {B::Arr, B::Any}, B::Fixed, T(ScriptType::Void), fAppend},
        {"Add", 2, 2, {B::Arr, B::Any}, B::Fixed, T(ScriptType::Void), fAppend},
        {"Insert", 3, 3, {B::Arr, B::Int, B::Any}, B::Fixed, T(ScriptType::Void), fInsert},
        {"Remove", 2, 2, {B::Arr, B::Int}, B::Fixed, T(ScriptType::Void), fRemove},
        {"IndexOf", 2, 3, {B::Arr, B::Any, B::Int}, B::Fixed, T(ScriptType::Integer), fIndexOf},
        {"Print", 1, 1, {B::Any}, B::Fixed, T(ScriptType::Void), fPrint},
        {"Input", 1, 1, {B::Str}, B::Fixed, T(ScriptType::String), fInput},
    };
    return builtins;
}

} // namespace

// The index is built on the first call and keeps rows that share a name together, so "instr" gives
// the two-argument row and then the three-argument one. Only the table's names are lowered here;
// the caller must pass its name already in lower case, or nothing is found.
const std::vector<const ScriptBuiltin *> &ScriptBuiltins::Named(const std::string &lowerName)
{
    static const auto index = [] {
        std::unordered_map<std::string, std::vector<const ScriptBuiltin *>> m;
        for (const ScriptBuiltin &b : table()) {
            std::string key(b.name);
            for (char &c : key)
                if (c >= 'A' && c <= 'Z')
                    c = char(c + 32);
            m[key].push_back(&b);
        }
        return m;
    }();
    // An unknown name gets this shared empty list, so the returned reference stays valid in that
    // case too.
    static const std::vector<const ScriptBuiltin *> none;
    auto it = index.find(lowerName);
    return it == index.end() ? none : it->second;
}

std::vector<std::string> ScriptBuiltins::Names()
{
    std::vector<std::string> names;
    for (const ScriptBuiltin &b : table()) {
        // Skips a name already listed, so InStr appears once, while aliases such as Append and Add
        // are both kept.
        if (std::find(names.begin(), names.end(), b.name) == names.end())
            names.emplace_back(b.name);
    }
    return names;
}
