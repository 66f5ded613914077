/*
 * Splits script source into a flat list of tokens in one forward pass, stopping at the first error
 * with its code, line and column. Each pass of the main loop looks at one byte, picks the kind of
 * token from it and moves the shared position past what it consumed. Token text points into the
 * source, or into storage for strings that had to be rewritten, so both must outlive the tokens.
 * Line breaks become tokens of their own unless a continuation swallows them, and two closing
 * tokens mark the end.
 */
#include "script/ScriptLexer.h"

#include "script/ScriptErrors.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ASCII only: a byte of 0x80 or above is no part of a name, so an accented letter outside a string
// or comment ends as a syntax error.
bool isIdentStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
// The -1 for other bytes doubles as the end test of the digit loop in Tokenize.
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct KeywordEntry {
    // Has to be lower case, because the comparison folds the script's text but not this name.
    std::string_view name;  // lower case
    ScriptKeyword keyword;
};

// Keywords by first letter: identifiers are looked up on every token, so
// this avoids building a string for each.
ScriptKeyword keywordOf(const char *text, size_t size)
{
    using K = ScriptKeyword;
    // Indexed by first letter, so a new keyword must go into the bucket of its own letter or it
    // will not be found.
    static const std::vector<KeywordEntry> buckets[26] = {
        /* a */ {{"and", K::And}, {"as", K::As}, {"addressof", K::AddressOf}},
        /* b */ {{"byval", K::ByVal}, {"byref", K::ByRef}},
        /* c */ {{"case", K::Case}, {"continue", K::Continue}, {"call", K::Call}, {"catch", K::Catch}, {"const", K::Const}, {"class", K::Class}},
        /* d */ {{"do", K::Do}, {"dim", K::Dim}, {"declare", K::Declare}},
        /* e */ {{"else", K::Else}, {"elseif", K::ElseIf}, {"end", K::End}, {"each", K::Each}, {"exit", K::Exit}},
        /* f */ {{"for", K::For}, {"function", K::Function}, {"finally", K::Finally}, {"false", K::False}},
        /* g */ {{"gettypeinfo", K::GetTypeInfo}},
        /* h */ {},
        /* i */ {{"if", K::If}, {"is", K::Is}, {"in", K::In}, {"isa", K::IsA}},
        /* j */ {},
        /* k */ {},
        /* l */ {{"loop", K::Loop}, {"lib", K::Lib}},
        /* m */ {{"mod", K::Mod}, {"me", K::Me}, {"module", K::Module}},
        /* n */ {{"not", K::Not}, {"next", K::Next}, {"nil", K::Nil}, {"new", K::New}},
        /* o */ {{"or", K::Or}, {"optional", K::Optional}},
        /* p */ {{"ptr", K::Ptr}, {"private", K::Private}, {"public", K::Public}},
        /* q */ {},
        /* r */ {{"return", K::Return}, {"raise", K::Raise}, {"redim", K::Redim}},
        /* s */ {{"select", K::Select}, {"step", K::Step}, {"sub", K::Sub}, {"static", K::Static}, {"self", K::Self}, {"super", K::Super}},
        /* t */ {{"then", K::Then}, {"to", K::To}, {"try", K::Try}, {"true", K::True}},
        /* u */ {{"until", K::Until}},
        /* v */ {{"var", K::Var}},
        /* w */ {{"while", K::While}, {"wend", K::Wend}},
        /* x */ {{"xor", K::Xor}},
        /* y */ {},
        /* z */ {},
    };
    // The shortest keywords have 2 letters and the longest, gettypeinfo, has 11; a longer keyword
    // needs this bound raised.
    if (size < 2 || size > 11)
        return K::None;
    // Setting bit 0x20 lowers ASCII capitals, so 'D' (0x44) becomes 'd' (0x64). An underscore
    // becomes 0x7F and is turned away by the range test.
    unsigned char first = static_cast<unsigned char>(text[0]) | 0x20;
    if (first < 'a' || first > 'z')
        return K::None;
    for (const KeywordEntry &e : buckets[first - 'a']) {
        if (e.name.size() != size)
            continue;
        // The bucket has already settled the first letter.
        size_t i = 1;
        while (i < size && (static_cast<unsigned char>(text[i]) | 0x20) == static_cast<unsigned char>(e.name[i])
               && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
            ++i;
        if (i == size)
            return e.keyword;
    }
    return K::None;
}

} // namespace

// Lets AddMethod test a host's method name against the same table that tags words in scripts.
ScriptKeyword ScriptLexer::KeywordOf(const std::string &identifier)
{
    return keywordOf(identifier.data(), identifier.size());
}

// The token list is cleared first, but storage is only appended to. After a failure the tokens
// read before the error are still in the list.
bool ScriptLexer::Tokenize(std::string_view src, std::vector<ScriptToken> &tokens, std::vector<std::unique_ptr<std::string>> &storage, Error &error)
{
    const size_t n = src.size();
    size_t i = 0;
    int line = 1;
    size_t lineStart = 0;
    // Columns count characters, not bytes, so skip UTF-8 continuation bytes.
    size_t colPos = 0;
    int colValue = 1;
    // Remembers the last position asked for, so rising positions on a line cost one scan in total;
    // a step back or a new line restarts the count. With a two-byte é in "é = 1", the equals sign
    // is at byte 3 and in column 3.
    auto columnAt = [&](size_t pos) {
        if (pos < colPos || colPos < lineStart) {
            colPos = lineStart;
            colValue = 1;
        }
        for (; colPos < pos; ++colPos)
            if ((static_cast<unsigned char>(src[colPos]) & 0xC0) != 0x80)
                ++colValue;
        return colValue;
    };
    auto fail = [&](long long code, size_t pos) {
        error.code = code;
        error.line = line;
        error.column = columnAt(pos);
        return false;
    };
    // Counts CR LF as one line break and a lone CR or LF as one each. Moving lineStart is what
    // makes columnAt start over.
    auto newline = [&](size_t &pos) {
        if (src[pos] == '\r' && pos + 1 < n && src[pos + 1] == '\n')
            ++pos;
        ++pos;
        ++line;
        lineStart = pos;
    };
    auto push = [&](ScriptToken &&t) { tokens.push_back(std::move(t)); };
    auto skipToLineEnd = [&]() {
        while (i < n && src[i] != '\n' && src[i] != '\r')
            ++i;
    };

    tokens.clear();
    if (tokens.capacity() > 4096 && tokens.capacity() > n)
        tokens.shrink_to_fit();  // do not keep a huge buffer after a huge script
    tokens.reserve(n / 4 + 4);
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '\n' || c == '\r') {
            // Built before newline() runs, so the token carries the number of the line it ends.
            ScriptToken t;
            t.kind = ScriptToken::EndOfLine;
            t.line = line;
            t.column = columnAt(i);
            push(std::move(t));
            newline(i);
            continue;
        }
        // The skip stops short of the line break, so a commented line still yields its EndOfLine
        // token.
        if (c == '\'' || (c == '/' && i + 1 < n && src[i + 1] == '/')) {
            skipToLineEnd();
            continue;
        }
        const int col = columnAt(i);
        ScriptToken t;
        t.line = line;
        t.column = col;
        // An underscore followed by a name character, as in _x, is an identifier instead.
        if (c == '_' && (i + 1 >= n || !isIdentChar(static_cast<unsigned char>(src[i + 1])))) {
            // A continuation: only white space or a comment may follow on the line.
            size_t k = i + 1;
            while (k < n && (src[k] == ' ' || src[k] == '\t'))
                ++k;
            if (k < n && src[k] == '\'')
                while (k < n && src[k] != '\n' && src[k] != '\r')
                    ++k;
            else if (k + 1 < n && src[k] == '/' && src[k + 1] == '/')
                while (k < n && src[k] != '\n' && src[k] != '\r')
                    ++k;
            if (k < n && src[k] != '\n' && src[k] != '\r')
                return fail(ScriptErrors::Syntax, i);
            // The line break is consumed without an EndOfLine token, which lets the statement run
            // on, while newline() keeps the line numbers right. An underscore at the very end of
            // the text is accepted.
            i = k;
            if (i < n)
                newline(i);
            continue;
        }
        if (isIdentStart(c)) {
            size_t s = i;
            while (i < n && isIdentChar(static_cast<unsigned char>(src[i])))
                ++i;
            t.kind = ScriptToken::Identifier;
            t.text = src.substr(s, i - s);
            t.keyword = keywordOf(t.text.data(), t.text.size());
            // Tested on the whole word, so Remove stays a name. Rem starts a comment wherever a
            // word may start, not just at the head of a line.
            if (i - s == 3 && (t.text[0] | 0x20) == 'r' && (t.text[1] | 0x20) == 'e' && (t.text[2] | 0x20) == 'm') {
                skipToLineEnd();
                continue;
            }
            push(std::move(t));
            continue;
        }
        if (c >= '0' && c <= '9') {
            size_t s = i;
            while (i < n && src[i] >= '0' && src[i] <= '9')
                ++i;
            bool real = false;
            // The point belongs to the number only when a digit follows, so "1.x" gives 1, a point
            // and x.
            if (i + 1 < n && src[i] == '.' && src[i + 1] >= '0' && src[i + 1] <= '9') {
                real = true;
                ++i;
                while (i < n && src[i] >= '0' && src[i] <= '9')
                    ++i;
            }
            if (i < n && (src[i] == 'e' || src[i] == 'E')) {
                size_t k = i + 1;
                if (k < n && (src[k] == '+' || src[k] == '-'))
                    ++k;
                // Without a digit after it the "e" is left unread, and the check below then
                // rejects "2e".
                if (k < n && src[k] >= '0' && src[k] <= '9') {
                    real = true;
                    i = k;
                    while (i < n && src[i] >= '0' && src[i] <= '9')
                        ++i;
                }
            }
            // Refuses "12abc" as a whole rather than splitting it into a number and a name.
            if (i < n && isIdentChar(static_cast<unsigned char>(src[i])))
                return fail(ScriptErrors::Syntax, s);
            // Copied because strtod and strtoll need a terminating zero, which a view into the
            // source does not have.
            std::string digits(src.substr(s, i - s));
            if (real) {
                t.kind = ScriptToken::Double;
                t.real = std::strtod(digits.c_str(), nullptr);
            } else {
                // Too large for an Integer: read it as a Double, as a
                // literal of that size can only mean one.
                errno = 0;
                char *end = nullptr;
                long long v = std::strtoll(digits.c_str(), &end, 10);
                // errno was cleared above because strtoll leaves it alone on success.
                // 9223372036854775807 is still an Integer; one more becomes a Double.
                if (errno == ERANGE) {
                    t.kind = ScriptToken::Double;
                    t.real = std::strtod(digits.c_str(), nullptr);
                } else {
                    t.kind = ScriptToken::Integer;
                    t.integer = v;
                }
            }
            push(std::move(t));
            continue;
        }
        if (c == '&' && i + 1 < n && (src[i + 1] == 'h' || src[i + 1] == 'H' || src[i + 1] == 'c' || src[i + 1] == 'C')) {
            const bool colour = src[i + 1] == 'c' || src[i + 1] == 'C';
            size_t s = i + 2;
            size_t k = s;
            uint64_t v = 0;
            // Excess digits just shift out of the unsigned value; the length check below refuses
            // them.
            while (k < n && hexValue(static_cast<unsigned char>(src[k])) >= 0) {
                v = (v << 4) | uint64_t(hexValue(static_cast<unsigned char>(src[k])));
                ++k;
            }
            size_t digits = k - s;
            // Sixteen digits fill all 64 bits, so &hFFFFFFFFFFFFFFFF is accepted and reads as -1.
            if (digits == 0 || digits > 16 || (colour && digits != 6 && digits != 8)
                || (k < n && isIdentChar(static_cast<unsigned char>(src[k]))))
                return fail(ScriptErrors::Syntax, i);
            i = k;
            if (colour) {
                // Both forms end up with the same layout: &cFF8000 is stored as 0xFF800000, just
                // as &cFF800000 is.
                t.kind = ScriptToken::Color;
                // &cRRGGBB is opaque; the optional last byte is transparency.
                t.integer = int64_t(digits == 6 ? (v << 8) : v);
            } else {
                t.kind = ScriptToken::Integer;
                t.integer = int64_t(v);
            }
            push(std::move(t));
            continue;
        }
        if (c == '"') {
            size_t k = i + 1;
            bool escaped = false;
            for (;;) {
                if (k >= n || src[k] == '\n' || src[k] == '\r')
                    return fail(ScriptErrors::MissingEndQuote, i);
                if (src[k] == '"') {
                    // A doubled quote stands for one quote and does not end the literal.
                    if (k + 1 < n && src[k + 1] == '"') {
                        escaped = true;
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            t.kind = ScriptToken::String;
            if (escaped) {
                auto text = std::make_unique<std::string>();
                // Keeps the first quote of each pair and steps over the second, so a""b between
                // the outer quotes becomes a"b.
                for (size_t p = i + 1; p < k; ++p) {
                    text->push_back(src[p]);
                    if (src[p] == '"')
                        ++p;
                }
                // The view stays valid as storage grows, because moving the unique_ptr does not
                // move the string it owns.
                t.text = *text;
                storage.push_back(std::move(text));
            } else {
                t.text = src.substr(i + 1, k - i - 1);
            }
            i = k + 1;
            push(std::move(t));
            continue;
        }
        t.kind = ScriptToken::Operator;
        switch (c) {
        case '+': case '-': case '*': case '/': case '\\': case '^': case '=': case '(': case ')':
        case ',': case '.': case ':':
            t.op[0] = char(c);
            ++i;
            break;
        case '<':
            t.op[0] = '<';
            ++i;
            // The two characters must touch: "<=" is one token, "< =" is two.
            if (i < n && (src[i] == '=' || src[i] == '>'))
                t.op[1] = src[i++];
            break;
        case '>':
            t.op[0] = '>';
            ++i;
            if (i < n && src[i] == '=')
                t.op[1] = src[i++];
            break;
        default:
            // An ampersand that starts no &h or &c literal ends here too.
            return fail(ScriptErrors::Syntax, i);
        }
        push(std::move(t));
    }
    // Added even when the source already ends in a line break, so the last statement has an end
    // like the others; an empty source gives just these two tokens.
    ScriptToken eol;
    eol.kind = ScriptToken::EndOfLine;
    eol.line = line;
    eol.column = columnAt(n);
    tokens.push_back(eol);
    ScriptToken end;
    end.kind = ScriptToken::EndOfText;
    end.line = line;
    end.column = eol.column;
    tokens.push_back(end);
    return true;
}
