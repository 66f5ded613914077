#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Keywords of the language, recognised without regard to case.
enum class ScriptKeyword : uint8_t {
    None, And, Or, Xor, Not, Mod, If, Then, Else, ElseIf, End, Select, Case, Is, To, Step, For, Each, In,
    Next, While, Wend, Do, Loop, Until, Exit, Continue, Sub, Function, Return, Call, Try, Catch, Finally,
    Raise, Dim, Var, Const, As, ByVal, ByRef, Optional, True, False, Nil, New, Redim, Declare, Lib, Ptr,
    GetTypeInfo, AddressOf, IsA, Private, Public, Static, Me, Self, Super, Class, Module,
};

struct ScriptToken {
    enum Kind : uint8_t { Identifier, Integer, Double, String, Color, Operator, EndOfLine, EndOfText };
    Kind kind = EndOfText;
    ScriptKeyword keyword = ScriptKeyword::None;
    char op[3] = {0, 0, 0};  // operator text: + - * / \ ^ = <> < > <= >= ( ) , . : ?
    int line = 1;
    int column = 1;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;   // identifier as written, or string contents (in the source or the lexer's storage)

    bool isOp(const char *o) const { return kind == Operator && op[0] == o[0] && op[1] == o[1]; }
    bool isKeyword(ScriptKeyword k) const { return kind == Identifier && keyword == k; }
};

// Turns source text into tokens. Line ends (CR, LF, CR LF) become EndOfLine
// tokens, except after a "_" continuation; comments ("'", "//", "Rem") are
// dropped. A lexical error is reported as a code with its place.
class ScriptLexer {
public:
    struct Error {
        long long code = 0;
        int line = 0;
        int column = 0;
    };
    // Texts of string literals that had to be unescaped live in storage.
    static bool Tokenize(std::string_view source, std::vector<ScriptToken> &tokens, std::vector<std::unique_ptr<std::string>> &storage,
                         Error &error);
    static ScriptKeyword KeywordOf(const std::string &identifier);
};
