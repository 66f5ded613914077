#include "script/ScriptLexer.h"

#include "script/ScriptErrors.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

std::string lowered(const std::string &s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

bool isIdentStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

ScriptKeyword ScriptLexer::KeywordOf(const std::string &identifier)
{
    using K = ScriptKeyword;
    static const std::unordered_map<std::string, K> table = {
        {"and", K::And}, {"or", K::Or}, {"xor", K::Xor}, {"not", K::Not}, {"mod", K::Mod}, {"if", K::If},
        {"then", K::Then}, {"else", K::Else}, {"elseif", K::ElseIf}, {"end", K::End}, {"select", K::Select},
        {"case", K::Case}, {"is", K::Is}, {"to", K::To}, {"step", K::Step}, {"for", K::For}, {"each", K::Each},
        {"in", K::In}, {"next", K::Next}, {"while", K::While}, {"wend", K::Wend}, {"do", K::Do}, {"loop", K::Loop},
        {"until", K::Until}, {"exit", K::Exit}, {"continue", K::Continue}, {"sub", K::Sub},
        {"function", K::Function}, {"return", K::Return}, {"call", K::Call}, {"try", K::Try},
        {"catch", K::Catch}, {"finally", K::Finally}, {"raise", K::Raise}, {"dim", K::Dim}, {"var", K::Var},
        {"const", K::Const}, {"as", K::As}, {"byval", K::ByVal}, {"byref", K::ByRef},
        {"optional", K::Optional}, {"true", K::True}, {"false", K::False}, {"nil", K::Nil}, {"new", K::New},
        {"redim", K::Redim}, {"declare", K::Declare}, {"lib", K::Lib}, {"ptr", K::Ptr},
        {"gettypeinfo", K::GetTypeInfo}, {"addressof", K::AddressOf}, {"isa", K::IsA},
        {"private", K::Private}, {"public", K::Public}, {"static", K::Static}, {"me", K::Me},
        {"self", K::Self}, {"super", K::Super}, {"class", K::Class}, {"module", K::Module},
    };
    if (identifier.size() > 11)
        return K::None;
    auto it = table.find(lowered(identifier));
    return it == table.end() ? K::None : it->second;
}

bool ScriptLexer::Tokenize(const std::string &src, std::vector<ScriptToken> &tokens, Error &error)
{
    const size_t n = src.size();
    size_t i = 0;
    int line = 1;
    size_t lineStart = 0;
    // Columns count characters, not bytes, so skip UTF-8 continuation bytes.
    size_t colPos = 0;
    int colValue = 1;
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
    tokens.reserve(n / 3 + 4);
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '\n' || c == '\r') {
            ScriptToken t;
            t.kind = ScriptToken::EndOfLine;
            t.line = line;
            t.column = columnAt(i);
            push(std::move(t));
            newline(i);
            continue;
        }
        if (c == '\'' || (c == '/' && i + 1 < n && src[i + 1] == '/')) {
            skipToLineEnd();
            continue;
        }
        const int col = columnAt(i);
        ScriptToken t;
        t.line = line;
        t.column = col;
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
            t.text.assign(src, s, i - s);
            t.keyword = KeywordOf(t.text);
            if (i - s == 3 && lowered(t.text) == "rem") {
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
                if (k < n && src[k] >= '0' && src[k] <= '9') {
                    real = true;
                    i = k;
                    while (i < n && src[i] >= '0' && src[i] <= '9')
                        ++i;
                }
            }
            if (i < n && isIdentChar(static_cast<unsigned char>(src[i])))
                return fail(ScriptErrors::Syntax, s);
            std::string digits(src, s, i - s);
            if (real) {
                t.kind = ScriptToken::Double;
                t.real = std::strtod(digits.c_str(), nullptr);
            } else {
                // Too large for an Integer: read it as a Double, as a
                // literal of that size can only mean one.
                errno = 0;
                char *end = nullptr;
                long long v = std::strtoll(digits.c_str(), &end, 10);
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
            while (k < n && hexValue(static_cast<unsigned char>(src[k])) >= 0) {
                v = (v << 4) | uint64_t(hexValue(static_cast<unsigned char>(src[k])));
                ++k;
            }
            size_t digits = k - s;
            if (digits == 0 || digits > 16 || (colour && digits != 6 && digits != 8)
                || (k < n && isIdentChar(static_cast<unsigned char>(src[k]))))
                return fail(ScriptErrors::Syntax, i);
            i = k;
            if (colour) {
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
            std::string s;
            for (;;) {
                if (k >= n || src[k] == '\n' || src[k] == '\r')
                    return fail(ScriptErrors::MissingEndQuote, i);
                if (src[k] == '"') {
                    if (k + 1 < n && src[k + 1] == '"') {
                        s.push_back('"');
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                s.push_back(src[k]);
                ++k;
            }
            i = k;
            t.kind = ScriptToken::String;
            t.text = std::move(s);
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
            return fail(ScriptErrors::Syntax, i);
        }
        push(std::move(t));
    }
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
