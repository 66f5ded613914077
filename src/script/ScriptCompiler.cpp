#include "script/ScriptCompiler.h"

#include "script/ScriptBuiltins.h"
#include "script/ScriptCallNodes.h"
#include "script/ScriptContextBase.h"
#include "script/ScriptErrors.h"
#include "script/ScriptLexer.h"
#include "script/ScriptMethodDeclaration.h"
#include "script/ScriptNodes.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

namespace {

using K = ScriptKeyword;

template <ScriptOps::Op op>
using ScriptIntLocalConstBool = ScriptIntLocalConstExpr<op>;

// Ends a compile at its first error; caught in Compile.
struct CompileFailure {
    ScriptDiagnostic diagnostic;
};

constexpr int kMaxDepth = 64;
constexpr int kMaxHeight = 400;

std::string lower(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return r;
}

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const char *const kExceptionClasses[] = {
    "RuntimeException", "NilObjectException", "OutOfBoundsException", "KeyNotFoundException",
    "TypeMismatchException", "IOException", "JSONException", "IllegalCastException",
    "UnsupportedOperationException", "DivisionByZeroException", "StackOverflowException", "OutOfMemoryException",
};

QString exceptionClass(std::string_view name)
{
    static const auto table = [] {
        std::unordered_map<std::string, QString> m;
        for (const char *c : kExceptionClasses)
            m.emplace(lower(c), QString::fromLatin1(c));
        return m;
    }();
    auto it = table.find(lower(name));
    return it == table.end() ? QString() : it->second;
}

enum class Block { Main, Sub, Function, If, Select, For, While, Do, Try };

struct Symbol {
    std::string key;   // lower case
    QString name;      // as declared
    bool isConst = false;
    ScriptType type;
    int slot = -1;
    ScriptValue value; // for constants
};

struct FunctionInfo {
    ScriptFunction *function = nullptr;
    size_t headerToken = 0;  // where its definition starts
};

struct Loop {
    Block kind;
    int id;
};

class Compiler {
public:
    Compiler(const std::vector<ScriptToken> &tokens, const ScriptContextBase *context, ScriptProgram &program)
        : m_t(tokens), m_context(context), m_program(program)
    {
    }

    void compile()
    {
        collectFunctions();
        m_fn = &m_program.main;
        m_program.main.name = QStringLiteral("Main");
        m_scopes.clear();
        m_scopes.emplace_back();
        m_slots = 0;
        m_loops.clear();
        m_open.clear();
        m_inMain = true;
        auto body = parseBlock(Block::Main, 0);
        m_program.main.frameSize = std::max(m_program.main.frameSize, m_slots);
        m_program.main.body = std::move(body);
    }

private:
    // ---- tokens and errors -----------------------------------------------------

    const ScriptToken &cur() const { return m_t[m_pos]; }
    const ScriptToken &peek(size_t n = 1) const { return m_t[std::min(m_pos + n, m_t.size() - 1)]; }
    void advance()
    {
        if (m_pos + 1 < m_t.size())
            ++m_pos;
    }
    bool atEnd() const { return cur().kind == ScriptToken::EndOfText; }
    bool atLineEnd() const { return cur().kind == ScriptToken::EndOfLine || cur().kind == ScriptToken::EndOfText; }
    bool acceptOp(const char *op)
    {
        if (cur().isOp(op)) {
            advance();
            return true;
        }
        return false;
    }
    bool acceptKeyword(K k)
    {
        if (cur().isKeyword(k)) {
            advance();
            return true;
        }
        return false;
    }

    [[noreturn]] void fail(long long code, const ScriptToken &at, QMap<QString, QString> details = {})
    {
        CompileFailure f;
        f.diagnostic.location.Line = at.line;
        f.diagnostic.location.Column = at.column;
        f.diagnostic.code = code;
        f.diagnostic.details = std::move(details);
        throw f;
    }
    [[noreturn]] void fail(long long code) { fail(code, cur()); }
    [[noreturn]] void typeMismatch(const ScriptToken &at, const ScriptType &expected, const ScriptType &found)
    {
        fail(ScriptErrors::TypeMismatch, at,
             {{QStringLiteral("FirstType"), expected.name()}, {QStringLiteral("SecondType"), found.name()}});
    }
    void expectOp(const char *op)
    {
        if (!acceptOp(op)) {
            if (op[0] == ')')
                fail(ScriptErrors::TooFewParentheses);
            fail(ScriptErrors::Syntax);
        }
    }
    void expectKeyword(K k)
    {
        if (!acceptKeyword(k))
            fail(ScriptErrors::Syntax);
    }
    void endOfStatement()
    {
        if (cur().kind == ScriptToken::EndOfLine) {
            advance();
            return;
        }
        if (atEnd())
            return;
        if (cur().isOp(")"))
            fail(ScriptErrors::TooManyParentheses);
        if (cur().isOp(":"))
            fail(ScriptErrors::PairNotAllowed);
        fail(ScriptErrors::Syntax);
    }
    void skipLineEnds()
    {
        while (cur().kind == ScriptToken::EndOfLine)
            advance();
    }

    // An identifier that names something new: keywords are reserved.
    std::string declaredName()
    {
        if (cur().kind != ScriptToken::Identifier)
            fail(ScriptErrors::Syntax);
        if (cur().keyword != K::None)
            fail(ScriptErrors::ReservedIdentifier, cur(), {{QStringLiteral("Identifier"), q(cur().text)}});
        std::string n(cur().text);
        advance();
        return n;
    }

    struct DepthGuard {
        Compiler &c;
        explicit DepthGuard(Compiler &cc) : c(cc)
        {
            if (++c.m_depth > kMaxDepth)
                c.fail(ScriptErrors::TooComplex);
        }
        ~DepthGuard() { --c.m_depth; }
    };

    // ---- types ---------------------------------------------------------------

    // "As" type after the keyword; arrays by a trailing "()".
    ScriptType parseTypeName()
    {
        if (cur().isKeyword(K::Ptr))
            fail(ScriptErrors::PtrNotAllowed);
        if (cur().kind != ScriptToken::Identifier)
            fail(ScriptErrors::Syntax);
        const ScriptToken &at = cur();
        std::string name(cur().text);
        advance();
        ScriptType t = typeFromName(name, at);
        if (cur().isOp("(") && peek().isOp(")")) {
            advance();
            advance();
            t = ScriptType::arrayOf(t);
        }
        return t;
    }

    ScriptType typeFromName(std::string_view name, const ScriptToken &at)
    {
        ScriptType t = scriptTypeFromName(q(name));
        if (t.base != ScriptType::Void)
            return t;
        QString ex = exceptionClass(name);
        if (!ex.isEmpty())
            return ScriptType::exception(ex);
        if (m_context)
            for (const QString &c : m_context->classNames())
                if (c.compare(q(name), Qt::CaseInsensitive) == 0)
                    return ScriptType::object(c);
        if (lower(name) == "ptr")
            fail(ScriptErrors::PtrNotAllowed, at);
        fail(ScriptErrors::UnknownName, at);
    }

    // The expression as a value of type t; code is the error for a mismatch.
    ScriptExprPtr coerce(ScriptExprPtr e, const ScriptType &t, const ScriptToken &at, long long code = ScriptErrors::TypeMismatch)
    {
        const ScriptType &s = e->type;
        if (s.base == ScriptType::Void)
            typeMismatch(at, t, s);
        if (t.base == ScriptType::Variant || s == t)
            return e;
        if (s.base == ScriptType::Variant)
            return std::make_unique<ScriptConvertExpr>(std::move(e), t);
        if (t.base == ScriptType::Double && s.base == ScriptType::Integer) {
            if (e->isConstant())
                return constant(ScriptValue::FromDouble(double(static_cast<ScriptConstExpr *>(e.get())->value.rawInteger())));
            auto c = std::make_unique<ScriptIntToDoubleExpr>(std::move(e));
            c->type = t;
            return c;
        }
        if ((t.base == ScriptType::Integer && (s.base == ScriptType::Double || s.base == ScriptType::Color))
            || (t.base == ScriptType::Color && s.base == ScriptType::Integer))
            return std::make_unique<ScriptConvertExpr>(std::move(e), t);
        if (s.base == ScriptType::Nil && t.isReference())
            return e;
        if (t.base == ScriptType::Exception && s.base == ScriptType::Exception
            && t.className.compare(QLatin1String("RuntimeException"), Qt::CaseInsensitive) == 0)
            return e;
        if (t.base == ScriptType::Array && s.base == ScriptType::Array && t.element == ScriptType::Variant)
            return e;
        if (code == ScriptErrors::TypeMismatch)
            typeMismatch(at, t, s);
        fail(code, at);
    }

    static ScriptExprPtr constant(ScriptValue v)
    {
        ScriptType t;
        switch (v.kind()) {
        case ScriptValue::Kind::Boolean: t = ScriptType::of(ScriptType::Boolean); break;
        case ScriptValue::Kind::Integer: t = ScriptType::of(ScriptType::Integer); break;
        case ScriptValue::Kind::Double: t = ScriptType::of(ScriptType::Double); break;
        case ScriptValue::Kind::String: t = ScriptType::of(ScriptType::String); break;
        case ScriptValue::Kind::Color: t = ScriptType::of(ScriptType::Color); break;
        default: t = ScriptType::of(ScriptType::Nil); break;
        }
        auto e = std::make_unique<ScriptConstExpr>(std::move(v));
        e->type = t;
        return e;
    }

    // ---- names ---------------------------------------------------------------

    Symbol *findSymbol(const std::string &key)
    {
        for (auto s = m_scopes.rbegin(); s != m_scopes.rend(); ++s)
            for (Symbol &sym : *s)
                if (sym.key == key)
                    return &sym;
        if (!m_inMain)
            for (Symbol &sym : m_globalConsts)
                if (sym.key == key)
                    return &sym;
        return nullptr;
    }

    void checkNew(const std::string &name, const ScriptToken &at)
    {
        const std::string key = lower(name);
        for (const Symbol &sym : m_scopes.back())
            if (sym.key == key)
                fail(ScriptErrors::Redefined, at, {{QStringLiteral("Path"), sym.name}});
        auto f = m_functions.find(key);
        if (f != m_functions.end())
            fail(ScriptErrors::Redefined, at, {{QStringLiteral("Path"), f->second.function->name}});
    }

    int declareLocal(const std::string &name, const ScriptType &type, const ScriptToken &at)
    {
        checkNew(name, at);
        Symbol s;
        s.key = lower(name);
        s.name = q(name);
        s.type = type;
        s.slot = m_slots++;
        m_scopes.back().push_back(std::move(s));
        return m_scopes.back().back().slot;
    }

    int hiddenSlot() { return m_slots++; }

    // ---- functions -------------------------------------------------------------

    // Reads every Sub and Function header first, so code may call a
    // procedure defined further down.
    void collectFunctions()
    {
        m_pos = 0;
        bool lineStart = true;
        while (!atEnd()) {
            if (lineStart && (cur().isKeyword(K::Sub) || cur().isKeyword(K::Function))) {
                size_t at = m_pos;
                auto fn = parseHeader();
                std::string key = lower(fn->name.toStdString());
                if (m_functions.count(key))
                    fail(ScriptErrors::Redefined, m_t[at + 1], {{QStringLiteral("Path"), m_functions[key].function->name}});
                FunctionInfo info;
                info.function = fn.get();
                info.headerToken = at;
                m_functions[key] = info;
                m_program.functions.push_back(std::move(fn));
                continue;
            }
            lineStart = cur().kind == ScriptToken::EndOfLine;
            advance();
        }
        m_pos = 0;
    }

    std::unique_ptr<ScriptFunction> parseHeader()
    {
        auto fn = std::make_unique<ScriptFunction>();
        fn->line = cur().line;
        fn->isFunction = cur().isKeyword(K::Function);
        advance();
        fn->name = q(declaredName());
        std::vector<std::string> seen;
        if (acceptOp("(")) {
            if (!cur().isOp(")")) {
                do {
                    ScriptFunction::Parameter p;
                    bool byVal = false;
                    for (;;) {
                        if (acceptKeyword(K::ByRef)) {
                            if (p.byRef || byVal)
                                fail(ScriptErrors::Syntax);
                            p.byRef = true;
                        } else if (acceptKeyword(K::ByVal)) {
                            if (p.byRef || byVal)
                                fail(ScriptErrors::Syntax);
                            byVal = true;
                        } else if (acceptKeyword(K::Optional)) {
                            if (p.optional)
                                fail(ScriptErrors::Syntax);
                            p.optional = true;
                        } else {
                            break;
                        }
                    }
                    const ScriptToken &nameToken = cur();
                    std::string name = declaredName();
                    if (std::find(seen.begin(), seen.end(), lower(name)) != seen.end())
                        fail(ScriptErrors::Redefined, nameToken, {{QStringLiteral("Path"), q(name)}});
                    seen.push_back(lower(name));
                    bool array = false;
                    if (cur().isOp("(") && peek().isOp(")")) {
                        advance();
                        advance();
                        array = true;
                    }
                    expectKeyword(K::As);
                    p.type = parseTypeName();
                    if (array)
                        p.type = ScriptType::arrayOf(p.type);
                    p.name = q(name);
                    if (acceptOp("=")) {
                        if (p.byRef)
                            fail(ScriptErrors::Syntax);
                        const ScriptToken &at = cur();
                        auto d = parseExpression();
                        if (!d->isConstant())
                            fail(ScriptErrors::Syntax, at);
                        p.defaultValue = coerce(std::move(d), p.type, at);
                        p.optional = true;
                    } else if (p.optional) {
                        p.defaultValue = std::make_unique<ScriptConstExpr>(ScriptOps::defaultValue(p.type));
                        p.defaultValue->type = p.type;
                    } else if (!fn->parameters.empty() && fn->parameters.back().optional) {
                        fail(ScriptErrors::Syntax, nameToken);
                    }
                    fn->parameters.push_back(std::move(p));
                } while (acceptOp(","));
            }
            expectOp(")");
        }
        if (fn->isFunction) {
            expectKeyword(K::As);
            fn->result = parseTypeName();
        } else if (cur().isKeyword(K::As)) {
            fail(ScriptErrors::Syntax);
        }
        fn->result = fn->isFunction ? fn->result : ScriptType::of(ScriptType::Void);
        endOfStatement();
        return fn;
    }

    void parseFunctionDefinition()
    {
        if (!m_inMain || m_open.size() > 1)
            fail(ScriptErrors::Syntax);
        const ScriptToken &start = cur();
        advance();
        const std::string key = lower(cur().text);
        FunctionInfo info = m_functions[key];
        ScriptFunction *fn = info.function;
        // Skip the header, read already.
        while (!atLineEnd())
            advance();
        endOfStatement();

        // Save the top level's state and compile the body on its own.
        auto savedScopes = std::move(m_scopes);
        auto savedLoops = std::move(m_loops);
        ScriptFunction *savedFn = m_fn;
        int savedSlots = m_slots;
        m_scopes.clear();
        m_scopes.emplace_back();
        m_loops.clear();
        m_slots = 0;
        m_fn = fn;
        m_inMain = false;
        for (const auto &p : fn->parameters) {
            Symbol s;
            s.key = lower(p.name.toStdString());
            s.name = p.name;
            s.type = p.type;
            s.slot = m_slots++;
            m_scopes.back().push_back(std::move(s));
        }
        auto body = parseBlock(fn->isFunction ? Block::Function : Block::Sub, &start - m_t.data());
        // parseBlock stopped at "End"; take "End Sub" / "End Function".
        advance();
        advance();
        endOfStatement();
        fn->body = std::move(body);
        fn->frameSize = m_slots;
        m_scopes = std::move(savedScopes);
        m_loops = std::move(savedLoops);
        m_fn = savedFn;
        m_slots = savedSlots;
        m_inMain = true;
    }

    // ---- blocks ----------------------------------------------------------------

    static const char *blockName(Block b)
    {
        switch (b) {
        case Block::If: return "If";
        case Block::Select: return "Select";
        case Block::For: return "For";
        case Block::While: return "While";
        case Block::Do: return "Do";
        case Block::Try: return "Try";
        case Block::Sub: return "Sub";
        case Block::Function: return "Function";
        case Block::Main: return "Main";
        }
        return "";
    }

    // Which block the statement at the current token closes or continues,
    // if it is one of those statements.
    bool terminator(Block &kind, bool &closes) const
    {
        const ScriptToken &t = cur();
        if (t.kind != ScriptToken::Identifier)
            return false;
        closes = true;
        switch (t.keyword) {
        case K::Else:
        case K::ElseIf: kind = Block::If; closes = false; return true;
        case K::Case: kind = Block::Select; closes = false; return true;
        case K::Catch:
        case K::Finally: kind = Block::Try; closes = false; return true;
        case K::Next: kind = Block::For; return true;
        case K::Wend: kind = Block::While; return true;
        case K::Loop: kind = Block::Do; return true;
        case K::End: {
            const ScriptToken &n = peek();
            switch (n.keyword) {
            case K::If: kind = Block::If; return true;
            case K::Select: kind = Block::Select; return true;
            case K::Try: kind = Block::Try; return true;
            case K::Sub: kind = Block::Sub; return true;
            case K::Function: kind = Block::Function; return true;
            default: return false;
            }
        }
        default: return false;
        }
    }

    static long long missingEnd(Block b)
    {
        switch (b) {
        case Block::If: return ScriptErrors::MissingEndIf;
        case Block::Select: return ScriptErrors::MissingEndSelect;
        case Block::For: return ScriptErrors::MissingNext;
        case Block::While: return ScriptErrors::MissingWend;
        case Block::Do: return ScriptErrors::MissingLoop;
        case Block::Try: return ScriptErrors::MissingEndTry;
        default: return ScriptErrors::Syntax;
        }
    }

    // Statements up to the token that ends or continues this block (left
    // for the caller to read).
    std::unique_ptr<ScriptBlockStmt> parseBlock(Block kind, ptrdiff_t openToken)
    {
        DepthGuard guard(*this);
        m_open.push_back(kind);
        m_scopes.emplace_back();
        auto block = std::make_unique<ScriptBlockStmt>();
        for (;;) {
            skipLineEnds();
            if (atEnd()) {
                if (kind == Block::Main)
                    break;
                fail(missingEnd(kind), m_t[size_t(openToken)]);
            }
            Block closing;
            bool closes;
            if (terminator(closing, closes)) {
                if (closing == kind)
                    break;
                // Someone further out owns it: this block was never closed.
                if (std::find(m_open.begin(), m_open.end(), closing) != m_open.end())
                    fail(missingEnd(kind), m_t[size_t(openToken)]);
                fail(ScriptErrors::NoSuchBlock, cur(),
                     {{QStringLiteral("BlockType"), QString::fromLatin1(blockName(closing))},
                      {QStringLiteral("Reason"), closes ? QStringLiteral("end") : QStringLiteral("continue")}});
            }
            if (cur().isKeyword(K::Sub) || cur().isKeyword(K::Function)) {
                if (kind != Block::Main)
                    fail(ScriptErrors::Syntax);
                parseFunctionDefinition();
                continue;
            }
            int line = cur().line;
            ScriptStmtPtr s = parseStatement(false);
            if (s) {
                s->line = line;
                block->statements.push_back(std::move(s));
            }
        }
        m_scopes.pop_back();
        m_open.pop_back();
        return block;
    }

    // ---- statements -------------------------------------------------------------

    ScriptStmtPtr parseStatement(bool singleLine)
    {
        const ScriptToken &t = cur();
        if (t.kind != ScriptToken::Identifier) {
            if (t.isOp(")"))
                fail(ScriptErrors::TooManyParentheses);
            if (t.isOp(":"))
                fail(ScriptErrors::PairNotAllowed);
            fail(ScriptErrors::Syntax);
        }
        auto blockOnly = [&]() {
            if (singleLine)
                fail(ScriptErrors::Syntax);
        };
        switch (t.keyword) {
        case K::Dim:
        case K::Var: blockOnly(); return parseDim();
        case K::Const: blockOnly(); return parseConst();
        case K::If: return parseIf(singleLine);
        case K::Select: blockOnly(); return parseSelect();
        case K::For: blockOnly(); return parseFor();
        case K::While: blockOnly(); return parseWhile();
        case K::Do: blockOnly(); return parseDo();
        case K::Try: blockOnly(); return parseTry();
        case K::Exit: return parseExit(singleLine);
        case K::Continue: return parseContinue(singleLine);
        case K::Return: return parseReturn(singleLine);
        case K::Raise: return parseRaise(singleLine);
        case K::Redim: return parseRedim(singleLine);
        case K::Call: {
            advance();
            const ScriptToken &at = cur();
            if (at.kind != ScriptToken::Identifier || at.keyword != K::None)
                fail(ScriptErrors::Syntax);
            auto s = parseNameStatement(true);
            if (!singleLine)
                endOfStatement();
            return s;
        }
        case K::Declare: {
            // Declares reach native code: never in a script.
            for (size_t k = m_pos; m_t[k].kind != ScriptToken::EndOfLine && m_t[k].kind != ScriptToken::EndOfText; ++k)
                if (m_t[k].isKeyword(K::Lib) && m_t[k + 1].kind == ScriptToken::String && m_t[k + 1].text.empty())
                    fail(ScriptErrors::DeclareLibNotAllowed, t);
            fail(ScriptErrors::DeclareNotAllowed, t);
        }
        case K::None: {
            auto s = parseNameStatement(false);
            if (!singleLine)
                endOfStatement();
            return s;
        }
        default: fail(ScriptErrors::Syntax);
        }
    }

    ScriptStmtPtr assignLocal(int slot, ScriptExprPtr value)
    {
        if (value->type.base == ScriptType::Integer) {
            // x = x + e / x = x - e: change the variable in place.
            if (auto *add = dynamic_cast<ScriptIntOpExpr<ScriptOps::Add> *>(value.get())) {
                if (auto *l = dynamic_cast<ScriptLocalExpr *>(add->l.get()); l && l->slot == slot) {
                    // x = x + y of two Integer variables: no call for y.
                    if (auto *r = dynamic_cast<ScriptLocalExpr *>(add->r.get());
                        r && r->type.base == ScriptType::Integer)
                        return std::make_unique<ScriptAddLocalToLocalStmt>(slot, r->slot);
                    return std::make_unique<ScriptAddToLocalStmt<true>>(slot, std::move(add->r));
                }
            }
            if (auto *sub = dynamic_cast<ScriptIntOpExpr<ScriptOps::Sub> *>(value.get())) {
                if (auto *l = dynamic_cast<ScriptLocalExpr *>(sub->l.get()); l && l->slot == slot)
                    return std::make_unique<ScriptAddToLocalStmt<false>>(slot, std::move(sub->r));
            }
            return std::make_unique<ScriptAssignIntStmt>(slot, std::move(value));
        }
        return std::make_unique<ScriptAssignLocalStmt>(slot, std::move(value));
    }

    ScriptStmtPtr parseDim()
    {
        advance();
        auto block = std::make_unique<ScriptBlockStmt>();
        struct Pending {
            std::string name;
            const ScriptToken *at;
            bool array;
            ScriptExprPtr size;
        };
        std::vector<Pending> pending;
        for (;;) {
            Pending p;
            p.at = &cur();
            p.name = declaredName();
            p.array = false;
            if (acceptOp("(")) {
                p.array = true;
                if (!cur().isOp(")")) {
                    const ScriptToken &at = cur();
                    p.size = coerce(parseExpression(), ScriptType::of(ScriptType::Integer), at);
                    if (cur().isOp(","))
                        fail(ScriptErrors::Syntax);  // one dimension only
                }
                expectOp(")");
            }
            pending.push_back(std::move(p));
            if (acceptOp(","))
                continue;
            ScriptType type;
            bool typed = false;
            if (acceptKeyword(K::As)) {
                if (cur().isKeyword(K::New)) {
                    advance();
                    const ScriptToken &at = cur();
                    auto e = parseNew(at);
                    if (pending.size() != 1 || pending[0].array)
                        fail(ScriptErrors::Syntax, at);
                    int slot = declareLocal(pending[0].name, e->type, *pending[0].at);
                    block->statements.push_back(assignLocal(slot, std::move(e)));
                    pending.clear();
                    if (acceptOp(","))
                        continue;
                    break;
                }
                type = parseTypeName();
                typed = true;
            }
            ScriptExprPtr init;
            const ScriptToken *initAt = nullptr;
            if (acceptOp("=")) {
                if (pending.size() != 1 || (pending[0].array && pending[0].size) || (pending[0].array && !typed))
                    fail(ScriptErrors::Syntax);
                if (pending[0].array) {
                    // "Dim a() As String = Split(…)": an array variable with a value.
                    pending[0].array = false;
                    type = ScriptType::arrayOf(type);
                }
                initAt = &cur();
                init = parseExpression();
                if (!typed) {
                    type = init->type;
                    if (type.base == ScriptType::Nil || type.base == ScriptType::Void)
                        fail(ScriptErrors::Syntax, *initAt);
                    typed = true;
                }
            }
            if (!typed)
                fail(ScriptErrors::Syntax);
            for (Pending &p : pending) {
                if (p.array) {
                    if (type.base == ScriptType::Array)
                        fail(ScriptErrors::Syntax, *p.at);
                    int slot = declareLocal(p.name, ScriptType::arrayOf(type), *p.at);
                    auto d = std::make_unique<ScriptDimArrayStmt>();
                    d->slot = slot;
                    d->size = std::move(p.size);
                    d->element = type;
                    if (!d->size)
                        d->size = constant(ScriptValue::FromInteger(-1));
                    block->statements.push_back(std::move(d));
                } else {
                    ScriptExprPtr value = init ? coerce(std::move(init), type, *initAt) : nullptr;
                    if (!value) {
                        value = std::make_unique<ScriptConstExpr>(ScriptOps::defaultValue(type));
                        value->type = type;
                    }
                    // Declared after the initialiser is read, so "Dim x As Integer = x" is an error.
                    int slot = declareLocal(p.name, type, *p.at);
                    block->statements.push_back(assignLocal(slot, std::move(value)));
                }
            }
            pending.clear();
            if (!acceptOp(","))
                break;
        }
        endOfStatement();
        if (block->statements.size() == 1)
            return std::move(block->statements.front());
        return block;
    }

    ScriptStmtPtr parseConst()
    {
        advance();
        do {
            const ScriptToken &at = cur();
            std::string name = declaredName();
            ScriptType type;
            bool typed = false;
            if (acceptKeyword(K::As)) {
                type = parseTypeName();
                typed = true;
            }
            expectOp("=");
            const ScriptToken &valueAt = cur();
            auto e = parseExpression();
            if (!e->isConstant())
                fail(ScriptErrors::Syntax, valueAt);
            if (typed)
                e = coerce(std::move(e), type, valueAt);
            if (!e->isConstant())
                fail(ScriptErrors::Syntax, valueAt);
            checkNew(name, at);
            if (m_inMain && m_scopes.size() <= 2)
                for (const Symbol &g : m_globalConsts)
                    if (g.key == lower(name))
                        fail(ScriptErrors::Redefined, at, {{QStringLiteral("Path"), g.name}});
            Symbol s;
            s.key = lower(name);
            s.name = q(name);
            s.isConst = true;
            s.type = e->type;
            s.value = static_cast<ScriptConstExpr *>(e.get())->value;
            if (m_inMain && m_scopes.size() <= 2)
                m_globalConsts.push_back(s);
            m_scopes.back().push_back(std::move(s));
        } while (acceptOp(","));
        endOfStatement();
        return nullptr;
    }

    ScriptExprPtr condition(long long missingCode)
    {
        if (atLineEnd() || cur().isKeyword(K::Then))
            fail(missingCode);
        const ScriptToken &at = cur();
        return coerce(parseExpression(), ScriptType::of(ScriptType::Boolean), at);
    }

    ScriptStmtPtr parseIf(bool singleLine)
    {
        const ScriptToken &start = cur();
        ptrdiff_t startIndex = &start - m_t.data();
        advance();
        auto node = std::make_unique<ScriptIfStmt>();
        node->conditions.push_back(condition(ScriptErrors::IfWithoutCondition));
        if (!acceptKeyword(K::Then))
            fail(ScriptErrors::ThenExpected);
        if (!atLineEnd() || singleLine) {
            // The single-line form: one statement, maybe an Else statement.
            auto thenBlock = std::make_unique<ScriptBlockStmt>();
            m_scopes.emplace_back();
            thenBlock->statements.push_back(singleStatement());
            m_scopes.pop_back();
            node->blocks.push_back(std::move(thenBlock));
            if (acceptKeyword(K::Else)) {
                auto elseBlock = std::make_unique<ScriptBlockStmt>();
                m_scopes.emplace_back();
                elseBlock->statements.push_back(singleStatement());
                m_scopes.pop_back();
                node->elseBlock = std::move(elseBlock);
            }
            if (!singleLine)
                endOfStatement();
            return node;
        }
        endOfStatement();
        node->blocks.push_back(parseBlock(Block::If, startIndex));
        for (;;) {
            if (acceptKeyword(K::ElseIf)) {
                node->conditions.push_back(condition(ScriptErrors::ElseIfWithoutCondition));
                if (!acceptKeyword(K::Then))
                    fail(ScriptErrors::ThenExpected);
                endOfStatement();
                node->blocks.push_back(parseBlock(Block::If, startIndex));
                continue;
            }
            if (acceptKeyword(K::Else)) {
                if (cur().isKeyword(K::If))
                    fail(ScriptErrors::Syntax);
                endOfStatement();
                node->elseBlock = parseBlock(Block::If, startIndex);
                if (cur().isKeyword(K::Else) || cur().isKeyword(K::ElseIf))
                    fail(ScriptErrors::Syntax);
                continue;
            }
            break;
        }
        expectKeyword(K::End);
        expectKeyword(K::If);
        endOfStatement();
        return node;
    }

    ScriptStmtPtr singleStatement()
    {
        if (atLineEnd())
            fail(ScriptErrors::Syntax);
        int line = cur().line;
        auto s = parseStatement(true);
        if (!s)
            fail(ScriptErrors::Syntax);
        s->line = line;
        return s;
    }

    ScriptStmtPtr parseSelect()
    {
        const ScriptToken &start = cur();
        ptrdiff_t startIndex = &start - m_t.data();
        advance();
        expectKeyword(K::Case);
        auto node = std::make_unique<ScriptSelectStmt>();
        if (atLineEnd())
            fail(ScriptErrors::Syntax);
        node->subject = parseExpression();
        if (node->subject->type.base == ScriptType::Void)
            typeMismatch(start, ScriptType::of(ScriptType::Variant), node->subject->type);
        endOfStatement();
        skipLineEnds();
        m_open.push_back(Block::Select);
        bool sawElse = false;
        for (;;) {
            skipLineEnds();
            if (atEnd())
                fail(ScriptErrors::MissingEndSelect, start);
            if (cur().isKeyword(K::End) && peek().isKeyword(K::Select))
                break;
            if (!cur().isKeyword(K::Case)) {
                Block closing;
                bool closes;
                if (terminator(closing, closes) && std::find(m_open.begin(), m_open.end(), closing) != m_open.end())
                    fail(ScriptErrors::MissingEndSelect, start);
                fail(ScriptErrors::Syntax);
            }
            if (sawElse)
                fail(ScriptErrors::Syntax);
            advance();
            if (acceptKeyword(K::Else)) {
                sawElse = true;
                endOfStatement();
                m_open.pop_back();
                node->elseBlock = parseBlock(Block::Select, startIndex);
                m_open.push_back(Block::Select);
                continue;
            }
            ScriptSelectStmt::Case c;
            do {
                ScriptSelectStmt::Test test;
                if (acceptKeyword(K::Is)) {
                    const ScriptToken &o = cur();
                    if (o.isOp("="))
                        test.op = ScriptOps::Eq;
                    else if (o.isOp("<>"))
                        test.op = ScriptOps::Ne;
                    else if (o.isOp("<"))
                        test.op = ScriptOps::Lt;
                    else if (o.isOp(">"))
                        test.op = ScriptOps::Gt;
                    else if (o.isOp("<="))
                        test.op = ScriptOps::Le;
                    else if (o.isOp(">="))
                        test.op = ScriptOps::Ge;
                    else
                        fail(ScriptErrors::Syntax);
                    advance();
                    test.kind = ScriptSelectStmt::Test::Compare;
                    test.a = caseValue();
                } else {
                    test.a = caseValue();
                    if (acceptKeyword(K::To)) {
                        test.kind = ScriptSelectStmt::Test::Range;
                        test.b = caseValue();
                    }
                }
                c.tests.push_back(std::move(test));
            } while (acceptOp(","));
            endOfStatement();
            m_open.pop_back();
            c.block = parseBlock(Block::Select, startIndex);
            m_open.push_back(Block::Select);
            node->cases.push_back(std::move(c));
        }
        m_open.pop_back();
        advance();
        advance();
        endOfStatement();
        return node;
    }

    ScriptExprPtr caseValue()
    {
        const ScriptToken &at = cur();
        auto e = parseExpression();
        if (e->type.base == ScriptType::Void)
            typeMismatch(at, ScriptType::of(ScriptType::Variant), e->type);
        return e;
    }

    int newLoop(Block kind)
    {
        int id = ++m_loopIds;
        m_loops.push_back({kind, id});
        return id;
    }

    // The variable a For or For Each counts with: declared by the loop when
    // "As" follows its name, else one already in scope.
    struct LoopVariable {
        int slot;
        ScriptType type;
    };
    LoopVariable loopVariable(const std::string &name, const ScriptToken &at)
    {
        if (acceptKeyword(K::As)) {
            ScriptType type = parseTypeName();
            const int slot = declareLocal(name, type, at);
            return {slot, std::move(type)};
        }
        Symbol *s = findSymbol(lower(name));
        if (!s || s->isConst)
            fail(ScriptErrors::UnknownName, at);
        return {s->slot, s->type};
    }

    ScriptStmtPtr parseFor()
    {
        const ScriptToken &start = cur();
        ptrdiff_t startIndex = &start - m_t.data();
        advance();
        if (atLineEnd())
            fail(ScriptErrors::ForWithoutCondition);
        m_scopes.emplace_back();
        ScriptStmtPtr result;
        if (acceptKeyword(K::Each)) {
            const ScriptToken &varAt = cur();
            std::string name = varAt.kind == ScriptToken::Identifier && varAt.keyword == K::None ? std::string(varAt.text) : declaredName();
            if (varAt.kind == ScriptToken::Identifier && varAt.keyword == K::None)
                advance();
            auto [slot, type] = loopVariable(name, varAt);
            expectKeyword(K::In);
            const ScriptToken &arrAt = cur();
            auto array = parseExpression();
            if (array->type.base == ScriptType::Variant)
                array = std::make_unique<ScriptConvertExpr>(std::move(array), ScriptType::arrayOf(ScriptType::of(ScriptType::Variant)));
            else if (array->type.base != ScriptType::Array)
                typeMismatch(arrAt, ScriptType::arrayOf(type), array->type);
            else if (array->type.element != ScriptType::Variant && type.base != ScriptType::Variant) {
                // The element must fit the loop variable as an assignment would.
                auto probe = std::make_unique<ScriptConstExpr>(ScriptValue());
                probe->type = array->type.elementType();
                coerce(std::move(probe), type, varAt);
            }
            endOfStatement();
            auto node = std::make_unique<ScriptForEachStmt>();
            node->slot = slot;
            node->elementType = type;
            node->array = std::move(array);
            node->id = newLoop(Block::For);
            node->body = parseBlock(Block::For, startIndex);
            m_loops.pop_back();
            result = std::move(node);
        } else {
            const ScriptToken &varAt = cur();
            if (varAt.kind != ScriptToken::Identifier)
                fail(ScriptErrors::Syntax);
            std::string name = varAt.keyword == K::None ? std::string(varAt.text) : declaredName();
            if (varAt.keyword == K::None)
                advance();
            auto [slot, type] = loopVariable(name, varAt);
            if (!type.isNumeric())
                typeMismatch(varAt, ScriptType::of(ScriptType::Integer), type);
            if (!acceptOp("="))
                fail(ScriptErrors::ForWithoutCondition);
            const ScriptToken &fromAt = cur();
            auto from = coerce(parseExpression(), type, fromAt);
            if (!acceptKeyword(K::To))
                fail(ScriptErrors::ForWithoutCondition);
            const ScriptToken &toAt = cur();
            auto to = coerce(parseExpression(), type, toAt);
            ScriptExprPtr step;
            if (acceptKeyword(K::Step)) {
                const ScriptToken &stepAt = cur();
                step = coerce(parseExpression(), type, stepAt);
            }
            endOfStatement();
            int id = newLoop(Block::For);
            auto body = parseBlock(Block::For, startIndex);
            m_loops.pop_back();
            if (type.base == ScriptType::Integer) {
                auto node = std::make_unique<ScriptForIntStmt>();
                node->slot = slot;
                node->id = id;
                // A body of one statement runs without its block around it;
                // the loop then ticks for it, as the block would have.
                node->loopTicks = body->statements.size() <= 1;
                node->start = std::move(from);
                node->end = std::move(to);
                node->step = std::move(step);
                if (body->statements.size() == 1)
                    node->body = std::move(body->statements.front());
                else
                    node->body = std::move(body);
                result = std::move(node);
            } else {
                auto node = std::make_unique<ScriptForDoubleStmt>();
                node->slot = slot;
                node->id = id;
                node->start = std::move(from);
                node->end = std::move(to);
                node->step = std::move(step);
                node->body = std::move(body);
                result = std::move(node);
            }
            // "Next" may name the counter.
            advance();
            if (!atLineEnd()) {
                if (cur().kind != ScriptToken::Identifier || lower(cur().text) != lower(name))
                    fail(ScriptErrors::Syntax);
                advance();
            }
            endOfStatement();
            m_scopes.pop_back();
            return result;
        }
        advance();  // Next
        if (!atLineEnd() && cur().kind == ScriptToken::Identifier && cur().keyword == K::None)
            advance();
        endOfStatement();
        m_scopes.pop_back();
        return result;
    }

    ScriptStmtPtr parseWhile()
    {
        const ScriptToken &start = cur();
        ptrdiff_t startIndex = &start - m_t.data();
        advance();
        auto node = std::make_unique<ScriptLoopStmt>();
        node->pre = condition(ScriptErrors::WhileWithoutCondition);
        endOfStatement();
        node->id = newLoop(Block::While);
        node->body = parseBlock(Block::While, startIndex);
        m_loops.pop_back();
        advance();  // Wend
        endOfStatement();
        return node;
    }

    ScriptStmtPtr parseDo()
    {
        const ScriptToken &start = cur();
        ptrdiff_t startIndex = &start - m_t.data();
        advance();
        auto node = std::make_unique<ScriptLoopStmt>();
        if (cur().isKeyword(K::Until) || cur().isKeyword(K::While)) {
            node->preUntil = cur().isKeyword(K::Until);
            advance();
            node->pre = condition(ScriptErrors::Syntax);
        }
        endOfStatement();
        node->id = newLoop(Block::Do);
        node->body = parseBlock(Block::Do, startIndex);
        m_loops.pop_back();
        advance();  // Loop
        if (cur().isKeyword(K::Until) || cur().isKeyword(K::While)) {
            node->postUntil = cur().isKeyword(K::Until);
            advance();
            node->post = condition(ScriptErrors::Syntax);
        }
        endOfStatement();
        return node;
    }

    ScriptStmtPtr parseTry()
    {
        const ScriptToken &start = cur();
        ptrdiff_t startIndex = &start - m_t.data();
        advance();
        endOfStatement();
        auto node = std::make_unique<ScriptTryStmt>();
        node->body = parseBlock(Block::Try, startIndex);
        while (acceptKeyword(K::Catch)) {
            if (node->finallyBlock)
                fail(ScriptErrors::Syntax);
            ScriptTryStmt::Catch c;
            m_scopes.emplace_back();
            if (!atLineEnd()) {
                const ScriptToken &varAt = cur();
                std::string name = declaredName();
                ScriptType type = ScriptType::exception(QStringLiteral("RuntimeException"));
                if (acceptKeyword(K::As)) {
                    const ScriptToken &typeAt = cur();
                    type = parseTypeName();
                    if (type.base != ScriptType::Exception)
                        typeMismatch(typeAt, ScriptType::exception(QStringLiteral("RuntimeException")), type);
                    c.className = type.className;
                }
                c.slot = declareLocal(name, type, varAt);
            }
            endOfStatement();
            c.block = parseBlock(Block::Try, startIndex);
            m_scopes.pop_back();
            node->catches.push_back(std::move(c));
        }
        if (acceptKeyword(K::Finally)) {
            endOfStatement();
            node->finallyBlock = parseBlock(Block::Try, startIndex);
            if (cur().isKeyword(K::Catch) || cur().isKeyword(K::Finally))
                fail(ScriptErrors::Syntax);
        }
        expectKeyword(K::End);
        expectKeyword(K::Try);
        endOfStatement();
        return node;
    }

    int findLoop(Block kind, bool any)
    {
        for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it)
            if (any || it->kind == kind)
                return it->id;
        return 0;
    }

    ScriptStmtPtr parseExit(bool singleLine)
    {
        const ScriptToken &at = cur();
        advance();
        ScriptStmtPtr s;
        auto loopKind = [&](Block &b) {
            if (cur().isKeyword(K::For))
                b = Block::For;
            else if (cur().isKeyword(K::While))
                b = Block::While;
            else if (cur().isKeyword(K::Do))
                b = Block::Do;
            else
                return false;
            return true;
        };
        Block b;
        if (loopKind(b)) {
            advance();
            int id = findLoop(b, false);
            if (!id)
                fail(ScriptErrors::NoSuchBlock, at,
                     {{QStringLiteral("BlockType"), QString::fromLatin1(blockName(b))}, {QStringLiteral("Reason"), QStringLiteral("exit")}});
            s = std::make_unique<ScriptJumpStmt>(ScriptFlow::Exit, id);
        } else if (cur().isKeyword(K::Sub) || cur().isKeyword(K::Function)) {
            Block want = cur().isKeyword(K::Sub) ? Block::Sub : Block::Function;
            if (m_inMain || m_fn->isFunction != (want == Block::Function))
                fail(ScriptErrors::NoSuchBlock, at,
                     {{QStringLiteral("BlockType"), QString::fromLatin1(blockName(want))}, {QStringLiteral("Reason"), QStringLiteral("exit")}});
            advance();
            s = std::make_unique<ScriptReturnStmt>(nullptr);
        } else if (atLineEnd() || (singleLine && cur().isKeyword(K::Else))) {
            int id = findLoop(Block::For, true);
            if (id)
                s = std::make_unique<ScriptJumpStmt>(ScriptFlow::Exit, id);
            else
                s = std::make_unique<ScriptReturnStmt>(nullptr);
        } else {
            fail(ScriptErrors::Syntax);
        }
        if (!singleLine)
            endOfStatement();
        return s;
    }

    ScriptStmtPtr parseContinue(bool singleLine)
    {
        const ScriptToken &at = cur();
        advance();
        if (m_loops.empty())
            fail(ScriptErrors::ContinueOutsideLoop, at);
        int id;
        Block b = Block::For;
        if (cur().isKeyword(K::For) || cur().isKeyword(K::While) || cur().isKeyword(K::Do)) {
            b = cur().isKeyword(K::For) ? Block::For : cur().isKeyword(K::While) ? Block::While : Block::Do;
            advance();
            id = findLoop(b, false);
            if (!id)
                fail(ScriptErrors::NoSuchBlock, at,
                     {{QStringLiteral("BlockType"), QString::fromLatin1(blockName(b))}, {QStringLiteral("Reason"), QStringLiteral("continue")}});
        } else {
            id = findLoop(b, true);
        }
        if (!singleLine)
            endOfStatement();
        return std::make_unique<ScriptJumpStmt>(ScriptFlow::Continue, id);
    }

    ScriptStmtPtr parseReturn(bool singleLine)
    {
        advance();
        ScriptExprPtr value;
        const bool hasValue = !atLineEnd() && !(singleLine && cur().isKeyword(K::Else));
        if (hasValue) {
            if (m_inMain || !m_fn->isFunction)
                fail(ScriptErrors::Syntax);
            const ScriptToken &at = cur();
            value = coerce(parseExpression(), m_fn->result, at);
        } else if (!m_inMain && m_fn->isFunction) {
            fail(ScriptErrors::Syntax);
        }
        if (!singleLine)
            endOfStatement();
        return std::make_unique<ScriptReturnStmt>(std::move(value));
    }

    ScriptStmtPtr parseRaise(bool singleLine)
    {
        advance();
        const ScriptToken &at = cur();
        auto e = parseExpression();
        if (e->type.base == ScriptType::Variant)
            e = std::make_unique<ScriptConvertExpr>(std::move(e), ScriptType::exception(QStringLiteral("RuntimeException")));
        else if (e->type.base != ScriptType::Exception)
            typeMismatch(at, ScriptType::exception(QStringLiteral("RuntimeException")), e->type);
        if (!singleLine)
            endOfStatement();
        auto s = std::make_unique<ScriptRaiseStmt>();
        s->exception = std::move(e);
        return s;
    }

    ScriptStmtPtr parseRedim(bool singleLine)
    {
        advance();
        const ScriptToken &at = cur();
        std::string name = declaredName();
        Symbol *s = findSymbol(lower(name));
        if (!s || s->isConst)
            fail(ScriptErrors::UnknownName, at);
        if (s->type.base != ScriptType::Array)
            typeMismatch(at, ScriptType::arrayOf(ScriptType::of(ScriptType::Variant)), s->type);
        expectOp("(");
        const ScriptToken &sizeAt = cur();
        auto size = coerce(parseExpression(), ScriptType::of(ScriptType::Integer), sizeAt);
        expectOp(")");
        if (!singleLine)
            endOfStatement();
        auto node = std::make_unique<ScriptDimArrayStmt>();
        auto target = std::make_unique<ScriptLocalExpr>(s->slot);
        target->type = s->type;
        node->target = std::move(target);
        node->size = std::move(size);
        return node;
    }

    // A statement that starts with a name: an assignment or a call.
    ScriptStmtPtr parseNameStatement(bool callKeyword)
    {
        const ScriptToken &at = cur();
        const std::string name(at.text);
        const std::string key = lower(name);
        Symbol *sym = findSymbol(key);
        if (sym && !callKeyword) {
            advance();
            if (sym->isConst)
                fail(ScriptErrors::Syntax, at);
            if (acceptOp("=")) {
                const ScriptToken &valueAt = cur();
                auto value = coerce(parseExpression(), sym->type, valueAt);
                // s = s + x on a String: append in place.
                if (sym->type.base == ScriptType::String) {
                    if (auto *c = dynamic_cast<ScriptConcatExpr *>(value.get())) {
                        if (auto *l = dynamic_cast<ScriptLocalExpr *>(c->l.get()); l && l->slot == sym->slot)
                            return std::make_unique<ScriptAppendLocalStmt>(sym->slot, std::move(c->r));
                    }
                }
                return assignLocal(sym->slot, std::move(value));
            }
            ScriptExprPtr target = localExpr(*sym);
            return postfixStatement(std::move(target), at);
        }
        // A procedure, a context method or a built-in: with or without parentheses.
        advance();
        if (sym) {
            // "Call x.Method(...)"
            return postfixStatement(localExpr(*sym), at);
        }
        std::vector<ScriptExprPtr> args;
        std::vector<const ScriptToken *> argTokens;
        bool parens = false;
        if (cur().isOp("(")) {
            // Either the argument list, or the first argument in parentheses
            // ("Foo (a) + 1"): read as the list unless more follows it.
            size_t save = m_pos;
            advance();
            parens = true;
            parseArguments(args, argTokens);
            expectOp(")");
            if (!atLineEnd() && !cur().isOp(".") && !cur().isOp("=")) {
                if (cur().isKeyword(K::Else))
                    ;
                else {
                    m_pos = save;
                    args.clear();
                    argTokens.clear();
                    parens = false;
                }
            }
        }
        if (!parens && !atLineEnd() && !cur().isKeyword(K::Else)) {
            if (cur().isOp("="))
                fail(ScriptErrors::UnknownName, at);
            // A call without parentheses: "ScriptComplete -1", "Print x".
            do {
                argTokens.push_back(&cur());
                args.push_back(parseExpression());
            } while (acceptOp(","));
        }
        auto call = resolveCall(name, at, std::move(args), argTokens, true);
        if (parens && (cur().isOp(".") || cur().isOp("(")))
            return postfixStatement(std::move(call), at);
        if (cur().isOp("="))
            fail(ScriptErrors::Syntax);
        return std::make_unique<ScriptExprStmt>(std::move(call));
    }

    // What follows a value in a statement: ".Member ...", "(index) = ...".
    ScriptStmtPtr postfixStatement(ScriptExprPtr target, const ScriptToken &at)
    {
        for (;;) {
            if (cur().isOp("(")) {
                const ScriptToken &open = cur();
                advance();
                if (target->type.base != ScriptType::Array && target->type.base != ScriptType::Variant)
                    fail(ScriptErrors::Syntax, open);
                const ScriptToken &indexAt = cur();
                auto index = coerce(parseExpression(), ScriptType::of(ScriptType::Integer), indexAt);
                expectOp(")");
                ScriptType elem = target->type.base == ScriptType::Array ? target->type.elementType() : ScriptType::of(ScriptType::Variant);
                if (target->type.base == ScriptType::Variant)
                    target = std::make_unique<ScriptConvertExpr>(std::move(target), ScriptType::arrayOf(ScriptType::of(ScriptType::Variant)));
                if (acceptOp("=")) {
                    const ScriptToken &valueAt = cur();
                    auto node = std::make_unique<ScriptAssignIndexStmt>();
                    node->value = coerce(parseExpression(), elem, valueAt);
                    if (elem.base == ScriptType::Variant && target->type.element == ScriptType::Variant)
                        node->value = std::make_unique<ScriptConvertExpr>(std::move(node->value), ScriptType::of(ScriptType::Variant));
                    node->array = std::move(target);
                    node->index = std::move(index);
                    return node;
                }
                int h = std::max(target->height, index->height);
                auto e = std::make_unique<ScriptIndexExpr>(std::move(target), std::move(index));
                e->type = elem;
                target = taller(std::move(e), h, indexAt);
                continue;
            }
            if (cur().isOp(".")) {
                advance();
                const ScriptToken &memberAt = cur();
                if (memberAt.kind != ScriptToken::Identifier)
                    fail(ScriptErrors::Syntax);
                std::string member(memberAt.text);
                advance();
                if (target->type.base == ScriptType::Exception && cur().isOp("=")) {
                    advance();
                    std::string m = lower(member);
                    if (m != "message" && m != "reason" && m != "errornumber")
                        fail(ScriptErrors::UnknownName, memberAt);
                    const ScriptToken &valueAt = cur();
                    auto node = std::make_unique<ScriptSetExceptionMemberStmt>();
                    node->number = m == "errornumber";
                    node->value = coerce(parseExpression(), ScriptType::of(node->number ? ScriptType::Integer : ScriptType::String), valueAt);
                    node->object = std::move(target);
                    return node;
                }
                std::vector<ScriptExprPtr> args;
                std::vector<const ScriptToken *> argTokens;
                bool parens = false;
                if (acceptOp("(")) {
                    parens = true;
                    parseArguments(args, argTokens);
                    expectOp(")");
                } else if (!atLineEnd() && !cur().isOp(".") && !cur().isKeyword(K::Else)) {
                    do {
                        argTokens.push_back(&cur());
                        args.push_back(parseExpression());
                    } while (acceptOp(","));
                }
                int h = target->height;
                for (const auto &a : args)
                    h = std::max(h, a->height);
                target = taller(member_(std::move(target), member, memberAt, std::move(args), argTokens), h, memberAt);
                if (parens && (cur().isOp(".") || cur().isOp("(")))
                    continue;
                if (!atLineEnd() && !cur().isKeyword(K::Else))
                    fail(ScriptErrors::Syntax);
                return std::make_unique<ScriptExprStmt>(std::move(target));
            }
            if (atLineEnd() || cur().isKeyword(K::Else)) {
                // A bare value is no statement unless it was a call.
                if (dynamic_cast<ScriptCallExpr *>(target.get()) || dynamic_cast<ScriptContextCallExpr *>(target.get())
                    || dynamic_cast<ScriptBuiltinCallExpr *>(target.get()))
                    return std::make_unique<ScriptExprStmt>(std::move(target));
                fail(ScriptErrors::Syntax, at);
            }
            if (cur().isOp("="))
                fail(ScriptErrors::Syntax);
            fail(ScriptErrors::Syntax);
        }
    }

    void parseArguments(std::vector<ScriptExprPtr> &args, std::vector<const ScriptToken *> &tokens)
    {
        if (cur().isOp(")"))
            return;
        do {
            tokens.push_back(&cur());
            args.push_back(parseExpression());
        } while (acceptOp(","));
    }

    ScriptExprPtr localExpr(const Symbol &sym)
    {
        if (sym.isConst) {
            auto e = std::make_unique<ScriptConstExpr>(sym.value);
            e->type = sym.type;
            return e;
        }
        auto e = std::make_unique<ScriptLocalExpr>(sym.slot);
        e->type = sym.type;
        return e;
    }

    // ---- calls -----------------------------------------------------------------

    [[noreturn]] void countMismatch(const ScriptToken &at, size_t given, const std::vector<std::pair<int, int>> &ranges)
    {
        bool allFewer = true, allMore = true;
        for (auto [lo, hi] : ranges) {
            if (!(hi >= 0 && int(given) > hi))
                allFewer = false;
            if (!(int(given) < lo))
                allMore = false;
        }
        if (allFewer)
            fail(ScriptErrors::TooManyArguments, at);
        if (allMore)
            fail(ScriptErrors::NotEnoughArguments, at);
        fail(ScriptErrors::WrongNumberOfArguments, at);
    }

    ScriptExprPtr resolveCall(std::string_view name, const ScriptToken &at, std::vector<ScriptExprPtr> args,
                              const std::vector<const ScriptToken *> &argTokens, bool statement)
    {
        const std::string key = lower(name);
        std::vector<std::pair<int, int>> ranges;
        // The script's own procedures first.
        auto f = m_functions.find(key);
        if (f != m_functions.end()) {
            const ScriptFunction *fn = f->second.function;
            size_t required = 0;
            for (const auto &p : fn->parameters)
                if (!p.optional)
                    ++required;
            if (args.size() > fn->parameters.size())
                fail(ScriptErrors::TooManyArguments, at);
            if (args.size() < required)
                fail(ScriptErrors::NotEnoughArguments, at);
            if (!statement && !fn->isFunction)
                typeMismatch(at, ScriptType::of(ScriptType::Variant), ScriptType::of(ScriptType::Void));
            auto call = std::make_unique<ScriptCallExpr>();
            call->function = fn;
            call->type = fn->isFunction ? fn->result : ScriptType::of(ScriptType::Void);
            call->byRef.resize(args.size());
            for (size_t i = 0; i < args.size(); ++i) {
                const auto &p = fn->parameters[i];
                if (p.byRef) {
                    if (auto *l = dynamic_cast<ScriptLocalExpr *>(args[i].get())) {
                        if (l->type != p.type)
                            fail(ScriptErrors::IncompatibleArguments, *argTokens[i]);
                        call->byRef[i].slot = l->slot;
                    } else if (auto *ix = dynamic_cast<ScriptIndexExpr *>(args[i].get())) {
                        if (ix->type != p.type && ix->type.base != ScriptType::Variant)
                            fail(ScriptErrors::IncompatibleArguments, *argTokens[i]);
                        // Evaluate the element's place again for the copy back.
                        call->byRef[i].array = cloneSimple(ix->array.get(), *argTokens[i]);
                        call->byRef[i].index = cloneSimple(ix->index.get(), *argTokens[i]);
                    } else {
                        fail(ScriptErrors::IncompatibleArguments, *argTokens[i]);
                    }
                }
                call->args.push_back(coerce(std::move(args[i]), p.type, *argTokens[i], ScriptErrors::IncompatibleArguments));
            }
            return call;
        }
        // Then the context's methods, by argument count.
        if (m_context) {
            const auto &methods = m_context->methods();
            for (size_t m = 0; m < methods.size(); ++m) {
                const auto &decl = *methods[m];
                if (decl.name.compare(q(name), Qt::CaseInsensitive) != 0)
                    continue;
                if (decl.parameters.size() != args.size()) {
                    ranges.push_back({int(decl.parameters.size()), int(decl.parameters.size())});
                    continue;
                }
                if (!statement && !decl.isFunction)
                    typeMismatch(at, ScriptType::of(ScriptType::Variant), ScriptType::of(ScriptType::Void));
                auto call = std::make_unique<ScriptContextCallExpr>();
                call->method = m;
                call->name = decl.name;
                call->type = decl.isFunction ? decl.result : ScriptType::of(ScriptType::Void);
                for (size_t i = 0; i < args.size(); ++i) {
                    call->parameterTypes.push_back(decl.parameters[i].type);
                    call->args.push_back(coerce(std::move(args[i]), decl.parameters[i].type, *argTokens[i], ScriptErrors::IncompatibleArguments));
                }
                return call;
            }
        }
        // Then the built-ins.
        const auto &builtins = ScriptBuiltins::Named(key);
        for (const ScriptBuiltin *b : builtins) {
            if (int(args.size()) < b->minArgs || (b->maxArgs >= 0 && int(args.size()) > b->maxArgs)) {
                ranges.push_back({b->minArgs, b->maxArgs});
                continue;
            }
            return builtinCall(*b, at, std::move(args), argTokens, statement);
        }
        if (!ranges.empty())
            countMismatch(at, args.size(), ranges);
        if (lower(name) == "gettypeinfo")
            fail(ScriptErrors::GetTypeInfoNotAllowed, at);
        fail(ScriptErrors::UnknownName, at);
    }

    // A copy of a local or constant expression (the place of a ByRef element).
    ScriptExprPtr cloneSimple(const ScriptExpr *e, const ScriptToken &at)
    {
        if (auto *l = dynamic_cast<const ScriptLocalExpr *>(e)) {
            auto c = std::make_unique<ScriptLocalExpr>(l->slot);
            c->type = l->type;
            return c;
        }
        if (auto *k = dynamic_cast<const ScriptConstExpr *>(e)) {
            auto c = std::make_unique<ScriptConstExpr>(k->value);
            c->type = k->type;
            return c;
        }
        fail(ScriptErrors::IncompatibleArguments, at);
    }

    ScriptExprPtr builtinCall(const ScriptBuiltin &b, const ScriptToken &at, std::vector<ScriptExprPtr> args,
                              const std::vector<const ScriptToken *> &argTokens, bool statement)
    {
        if (!statement && b.result.base == ScriptType::Void)
            typeMismatch(at, ScriptType::of(ScriptType::Variant), b.result);
        auto call = std::make_unique<ScriptBuiltinCallExpr>();
        call->function = b.function;
        call->type = b.result;
        bool allInt = true;
        for (size_t i = 0; i < args.size(); ++i) {
            const ScriptToken &argAt = *argTokens[i];
            ScriptExprPtr a = std::move(args[i]);
            if (a->type.base == ScriptType::Void)
                fail(ScriptErrors::IncompatibleArguments, argAt);
            switch (b.param(i)) {
            case ScriptBuiltin::Any: break;
            case ScriptBuiltin::Str: a = coerce(std::move(a), ScriptType::of(ScriptType::String), argAt, ScriptErrors::IncompatibleArguments); break;
            case ScriptBuiltin::Int: a = coerce(std::move(a), ScriptType::of(ScriptType::Integer), argAt, ScriptErrors::IncompatibleArguments); break;
            case ScriptBuiltin::Dbl: a = coerce(std::move(a), ScriptType::of(ScriptType::Double), argAt, ScriptErrors::IncompatibleArguments); break;
            case ScriptBuiltin::Num:
                if (a->type.base == ScriptType::Variant)
                    a = std::make_unique<ScriptConvertExpr>(std::move(a), ScriptType::of(ScriptType::Double));
                else if (!a->type.isNumeric())
                    fail(ScriptErrors::IncompatibleArguments, argAt);
                allInt = allInt && a->type.base == ScriptType::Integer;
                break;
            case ScriptBuiltin::Arr:
                if (a->type.base == ScriptType::Variant)
                    a = std::make_unique<ScriptConvertExpr>(std::move(a), ScriptType::arrayOf(ScriptType::of(ScriptType::Variant)));
                else if (a->type.base != ScriptType::Array && a->type.base != ScriptType::Nil)
                    fail(ScriptErrors::IncompatibleArguments, argAt);
                break;
            }
            call->args.push_back(std::move(a));
        }
        if (b.rule == ScriptBuiltin::SameNumeric || b.rule == ScriptBuiltin::MinMax)
            call->type = ScriptType::of(allInt ? ScriptType::Integer : ScriptType::Double);
        return call;
    }

    ScriptExprPtr member_(ScriptExprPtr target, const std::string &member, const ScriptToken &at,
                          std::vector<ScriptExprPtr> args, std::vector<const ScriptToken *> argTokens)
    {
        const std::string m = lower(member);
        if (target->type.base == ScriptType::Exception) {
            if ((m == "message" || m == "reason" || m == "errornumber") && args.empty()) {
                auto e = std::make_unique<ScriptExceptionMemberExpr>();
                e->number = m == "errornumber";
                e->type = ScriptType::of(e->number ? ScriptType::Integer : ScriptType::String);
                e->object = std::move(target);
                return e;
            }
            fail(ScriptErrors::UnknownName, at);
        }
        if (target->type.base == ScriptType::Object)
            fail(ScriptErrors::UnknownName, at);
        // value.Function(args) is Function(value, args) for the built-ins.
        const auto &builtins = ScriptBuiltins::Named(m);
        std::vector<std::pair<int, int>> ranges;
        const ScriptToken &targetAt = at;
        for (const ScriptBuiltin *b : builtins) {
            int n = int(args.size()) + 1;
            if (n < b->minArgs || (b->maxArgs >= 0 && n > b->maxArgs)) {
                ranges.push_back({b->minArgs - 1, b->maxArgs < 0 ? -1 : b->maxArgs - 1});
                continue;
            }
            args.insert(args.begin(), std::move(target));
            argTokens.insert(argTokens.begin(), &targetAt);
            return builtinCall(*b, at, std::move(args), argTokens, true);
        }
        if (!ranges.empty())
            countMismatch(at, args.size(), ranges);
        fail(ScriptErrors::UnknownName, at);
    }

    // ---- expressions -------------------------------------------------------------

    // One operator of a level of left-associative binary operators: a
    // symbol such as "+" or a keyword such as Mod.
    struct InfixOp {
        InfixOp(const char *s, ScriptOps::Op o) : symbol(s), op(o) {}
        InfixOp(K k, ScriptOps::Op o) : keyword(k), op(o) {}
        bool at(const ScriptToken &t) const { return symbol ? t.isOp(symbol) : t.isKeyword(keyword); }
        const char *symbol = nullptr;
        K keyword = K::None;
        ScriptOps::Op op;
    };

    // Operands come from next, the tighter level, joined left to right while
    // the current token is one of ops. next is a template argument so that the
    // levels call one another directly.
    template <ScriptExprPtr (Compiler::*next)()>
    ScriptExprPtr parseInfixLevel(std::initializer_list<InfixOp> ops)
    {
        auto l = (this->*next)();
        for (;;) {
            const ScriptToken &at = cur();
            auto it = std::find_if(ops.begin(), ops.end(), [&](const InfixOp &o) { return o.at(at); });
            if (it == ops.end())
                return l;
            advance();
            auto r = (this->*next)();
            l = binary(it->op, std::move(l), std::move(r), at);
        }
    }

    ScriptExprPtr parseExpression()
    {
        DepthGuard guard(*this);
        return parseOr();
    }

    ScriptExprPtr parseOr()
    {
        return parseInfixLevel<&Compiler::parseAnd>({{K::Or, ScriptOps::Or}, {K::Xor, ScriptOps::Xor}});
    }

    ScriptExprPtr parseAnd() { return parseInfixLevel<&Compiler::parseNot>({{K::And, ScriptOps::And}}); }

    ScriptExprPtr parseNot()
    {
        if (cur().isKeyword(K::Not)) {
            DepthGuard guard(*this);
            const ScriptToken &at = cur();
            advance();
            auto e = parseNot();
            ScriptType t = e->type;
            if (t.base != ScriptType::Boolean && t.base != ScriptType::Integer && t.base != ScriptType::Variant)
                fail(ScriptErrors::UndefinedOperator, at);
            auto n = std::make_unique<ScriptNotExpr>(std::move(e));
            n->type = t;
            return n;
        }
        return parseComparison();
    }

    ScriptExprPtr parseComparison()
    {
        auto l = parseAdditive();
        for (;;) {
            const ScriptToken &at = cur();
            ScriptOps::Op op;
            if (at.isOp("="))
                op = ScriptOps::Eq;
            else if (at.isOp("<>"))
                op = ScriptOps::Ne;
            else if (at.isOp("<"))
                op = ScriptOps::Lt;
            else if (at.isOp(">"))
                op = ScriptOps::Gt;
            else if (at.isOp("<="))
                op = ScriptOps::Le;
            else if (at.isOp(">="))
                op = ScriptOps::Ge;
            else if (at.isKeyword(K::Is)) {
                advance();
                auto r = parseAdditive();
                auto ok = [](const ScriptType &t) {
                    return t.isReference() || t.base == ScriptType::Nil || t.base == ScriptType::Variant;
                };
                if (!ok(l->type) || !ok(r->type))
                    fail(ScriptErrors::UndefinedOperator, at);
                auto e = std::make_unique<ScriptIsExpr>(std::move(l), std::move(r));
                e->type = ScriptType::of(ScriptType::Boolean);
                l = std::move(e);
                continue;
            } else
                return l;
            advance();
            auto r = parseAdditive();
            l = binary(op, std::move(l), std::move(r), at);
        }
    }

    ScriptExprPtr parseAdditive()
    {
        return parseInfixLevel<&Compiler::parseMod>({{"+", ScriptOps::Add}, {"-", ScriptOps::Sub}});
    }

    ScriptExprPtr parseMod() { return parseInfixLevel<&Compiler::parseIntDiv>({{K::Mod, ScriptOps::Mod}}); }

    ScriptExprPtr parseIntDiv()
    {
        return parseInfixLevel<&Compiler::parseMultiplicative>({{"\\", ScriptOps::IntDiv}});
    }

    ScriptExprPtr parseMultiplicative()
    {
        return parseInfixLevel<&Compiler::parseUnary>({{"*", ScriptOps::Mul}, {"/", ScriptOps::Div}});
    }

    ScriptExprPtr parseUnary()
    {
        if (cur().isOp("-") || cur().isOp("+")) {
            DepthGuard guard(*this);
            const bool minus = cur().isOp("-");
            const ScriptToken &at = cur();
            advance();
            auto e = parseUnary();
            if (!minus) {
                if (!e->type.isNumeric() && e->type.base != ScriptType::Variant)
                    fail(ScriptErrors::UndefinedOperator, at);
                return e;
            }
            if (e->isConstant()) {
                const ScriptValue &v = static_cast<ScriptConstExpr *>(e.get())->value;
                if (v.kind() == ScriptValue::Kind::Integer)
                    return constant(ScriptValue::FromInteger(ScriptOps::subWrap(0, v.rawInteger())));
                if (v.kind() == ScriptValue::Kind::Double)
                    return constant(ScriptValue::FromDouble(-v.rawDouble()));
            }
            if (!e->type.isNumeric() && e->type.base != ScriptType::Variant)
                fail(ScriptErrors::UndefinedOperator, at);
            ScriptType t = e->type;
            auto n = std::make_unique<ScriptNegateExpr>(std::move(e));
            n->type = t;
            return n;
        }
        return parsePower();
    }

    ScriptExprPtr parsePower()
    {
        auto l = parsePostfix();
        while (cur().isOp("^")) {
            const ScriptToken &at = cur();
            advance();
            ScriptExprPtr r;
            if (cur().isOp("-") || cur().isOp("+")) {
                r = parseUnary();
            } else {
                r = parsePostfix();
            }
            l = binary(ScriptOps::Pow, std::move(l), std::move(r), at);
        }
        return l;
    }

    ScriptExprPtr parsePostfix()
    {
        ScriptExprPtr e = parsePrimary();
        for (;;) {
            if (cur().isOp(".")) {
                advance();
                const ScriptToken &memberAt = cur();
                if (memberAt.kind != ScriptToken::Identifier)
                    fail(ScriptErrors::Syntax);
                std::string member(memberAt.text);
                advance();
                std::vector<ScriptExprPtr> args;
                std::vector<const ScriptToken *> argTokens;
                if (acceptOp("(")) {
                    parseArguments(args, argTokens);
                    expectOp(")");
                }
                int h = e->height;
                for (const auto &a : args)
                    h = std::max(h, a->height);
                e = taller(member_(std::move(e), member, memberAt, std::move(args), argTokens), h, memberAt);
                if (e->type.base == ScriptType::Void)
                    typeMismatch(memberAt, ScriptType::of(ScriptType::Variant), e->type);
                continue;
            }
            if (cur().isOp("(") && (e->type.base == ScriptType::Array || e->type.base == ScriptType::Variant)) {
                const ScriptToken &open = cur();
                (void)open;
                advance();
                const ScriptToken &indexAt = cur();
                auto index = coerce(parseExpression(), ScriptType::of(ScriptType::Integer), indexAt);
                expectOp(")");
                ScriptType elem = e->type.base == ScriptType::Array ? e->type.elementType() : ScriptType::of(ScriptType::Variant);
                if (e->type.base == ScriptType::Variant)
                    e = std::make_unique<ScriptConvertExpr>(std::move(e), ScriptType::arrayOf(ScriptType::of(ScriptType::Variant)));
                int h = std::max(e->height, index->height);
                auto ix = std::make_unique<ScriptIndexExpr>(std::move(e), std::move(index));
                ix->type = elem;
                e = taller(std::move(ix), h, indexAt);
                continue;
            }
            if (cur().isOp(":"))
                fail(ScriptErrors::PairNotAllowed);
            return e;
        }
    }

    ScriptExprPtr parseNew(const ScriptToken &at)
    {
        if (cur().kind != ScriptToken::Identifier)
            fail(ScriptErrors::Syntax);
        QString cls = exceptionClass(cur().text);
        if (cls.isEmpty()) {
            typeFromName(cur().text, cur());  // unknown names fail here
            fail(ScriptErrors::Syntax, at);    // host classes cannot be made by scripts
        }
        advance();
        auto e = std::make_unique<ScriptNewExceptionExpr>();
        e->className = cls;
        e->type = ScriptType::exception(cls);
        if (acceptOp("(")) {
            if (!cur().isOp(")")) {
                const ScriptToken &mAt = cur();
                e->message = coerce(parseExpression(), ScriptType::of(ScriptType::String), mAt, ScriptErrors::IncompatibleArguments);
                if (acceptOp(",")) {
                    const ScriptToken &nAt = cur();
                    e->number = coerce(parseExpression(), ScriptType::of(ScriptType::Integer), nAt, ScriptErrors::IncompatibleArguments);
                }
            }
            expectOp(")");
        }
        return e;
    }

    ScriptExprPtr parsePrimary()
    {
        const ScriptToken &t = cur();
        switch (t.kind) {
        case ScriptToken::Integer: advance(); return constant(ScriptValue::FromInteger(t.integer));
        case ScriptToken::Double: advance(); return constant(ScriptValue::FromDouble(t.real));
        case ScriptToken::String: advance(); return constant(ScriptValue::FromBytes(std::string(t.text)));
        case ScriptToken::Color: advance(); return constant(ScriptValue::FromColor(uint32_t(t.integer)));
        case ScriptToken::EndOfLine:
        case ScriptToken::EndOfText: fail(ScriptErrors::Syntax);
        case ScriptToken::Operator:
            if (t.isOp("(")) {
                DepthGuard guard(*this);
                advance();
                auto e = parseExpression();
                expectOp(")");
                return e;
            }
            if (t.isOp(")"))
                fail(ScriptErrors::TooManyParentheses);
            if (t.isOp(":"))
                fail(ScriptErrors::PairNotAllowed);
            fail(ScriptErrors::Syntax);
        case ScriptToken::Identifier: break;
        }
        switch (t.keyword) {
        case K::True: advance(); return constant(ScriptValue::FromBoolean(true));
        case K::False: advance(); return constant(ScriptValue::FromBoolean(false));
        case K::Nil: advance(); return constant(ScriptValue());
        case K::New: advance(); return parseNew(t);
        case K::GetTypeInfo: fail(ScriptErrors::GetTypeInfoNotAllowed);
        case K::AddressOf: fail(ScriptErrors::DelegateFromPtrNotAllowed);
        case K::Ptr: fail(ScriptErrors::DelegateToPtrNotAllowed);
        case K::Me:
        case K::Self: fail(ScriptErrors::UnknownName);
        case K::None: break;
        default: fail(ScriptErrors::Syntax);
        }
        advance();
        const std::string key = lower(t.text);
        if (Symbol *sym = findSymbol(key))
            return localExpr(*sym);
        // A call: arguments in parentheses, or none at all.
        std::vector<ScriptExprPtr> args;
        std::vector<const ScriptToken *> argTokens;
        if (acceptOp("(")) {
            parseArguments(args, argTokens);
            expectOp(")");
        }
        return resolveCall(t.text, t, std::move(args), argTokens, false);
    }

    ScriptExprPtr toDouble(ScriptExprPtr e, const ScriptToken &at)
    {
        return coerce(std::move(e), ScriptType::of(ScriptType::Double), at);
    }

    // A local Integer variable on the left and a constant on the right.
    static std::pair<int, int64_t> localConst(const ScriptExpr *l, const ScriptExpr *r)
    {
        auto *local = dynamic_cast<const ScriptLocalExpr *>(l);
        auto *k = dynamic_cast<const ScriptConstExpr *>(r);
        if (local && k && k->value.kind() == ScriptValue::Kind::Integer)
            return {local->slot, k->value.rawInteger()};
        return {-1, 0};
    }

    template <template <ScriptOps::Op> class Node>
    static ScriptExprPtr compareNode(ScriptOps::Op op, int slot, int64_t value)
    {
        switch (op) {
        case ScriptOps::Eq: return std::make_unique<Node<ScriptOps::Eq>>(slot, value);
        case ScriptOps::Ne: return std::make_unique<Node<ScriptOps::Ne>>(slot, value);
        case ScriptOps::Lt: return std::make_unique<Node<ScriptOps::Lt>>(slot, value);
        case ScriptOps::Gt: return std::make_unique<Node<ScriptOps::Gt>>(slot, value);
        case ScriptOps::Le: return std::make_unique<Node<ScriptOps::Le>>(slot, value);
        default: return std::make_unique<Node<ScriptOps::Ge>>(slot, value);
        }
    }

    template <template <ScriptOps::Op> class Node>
    static ScriptExprPtr compareNode(ScriptOps::Op op, ScriptExprPtr l, ScriptExprPtr r)
    {
        switch (op) {
        case ScriptOps::Eq: return std::make_unique<Node<ScriptOps::Eq>>(std::move(l), std::move(r));
        case ScriptOps::Ne: return std::make_unique<Node<ScriptOps::Ne>>(std::move(l), std::move(r));
        case ScriptOps::Lt: return std::make_unique<Node<ScriptOps::Lt>>(std::move(l), std::move(r));
        case ScriptOps::Gt: return std::make_unique<Node<ScriptOps::Gt>>(std::move(l), std::move(r));
        case ScriptOps::Le: return std::make_unique<Node<ScriptOps::Le>>(std::move(l), std::move(r));
        default: return std::make_unique<Node<ScriptOps::Ge>>(std::move(l), std::move(r));
        }
    }

    // Operator chains ("1 + 1 + … + 1") build deep trees without deep
    // parsing; their height is bounded so that running and freeing them
    // cannot exhaust the stack.
    ScriptExprPtr taller(ScriptExprPtr e, int childHeight, const ScriptToken &at)
    {
        e->height = childHeight + 1;
        if (e->height > kMaxHeight)
            fail(ScriptErrors::TooComplex, at);
        return e;
    }

    ScriptExprPtr binary(ScriptOps::Op op, ScriptExprPtr l, ScriptExprPtr r, const ScriptToken &at)
    {
        int h = std::max(l->height, r->height);
        return taller(binaryNode(op, std::move(l), std::move(r), at), h, at);
    }

    ScriptExprPtr binaryNode(ScriptOps::Op op, ScriptExprPtr l, ScriptExprPtr r, const ScriptToken &at)
    {
        const ScriptType::Base a = l->type.base, b = r->type.base;
        if (a == ScriptType::Void || b == ScriptType::Void)
            typeMismatch(at, ScriptType::of(ScriptType::Variant), ScriptType::of(ScriptType::Void));
        const bool variant = a == ScriptType::Variant || b == ScriptType::Variant;
        auto dynamic = [&](ScriptType t) {
            auto e = std::make_unique<ScriptDynamicOpExpr>(op, std::move(l), std::move(r));
            e->type = t;
            return e;
        };
        ScriptExprPtr e;
        switch (op) {
        case ScriptOps::And:
        case ScriptOps::Or:
        case ScriptOps::Xor:
            if (a == ScriptType::Boolean && b == ScriptType::Boolean) {
                if (op == ScriptOps::And)
                    e = std::make_unique<ScriptShortCircuitExpr<true>>(std::move(l), std::move(r));
                else if (op == ScriptOps::Or)
                    e = std::make_unique<ScriptShortCircuitExpr<false>>(std::move(l), std::move(r));
                else
                    e = std::make_unique<ScriptBoolOpExpr<ScriptOps::Ne>>(std::move(l), std::move(r));
                e->type = ScriptType::of(ScriptType::Boolean);
                return e;
            }
            if (a == ScriptType::Integer && b == ScriptType::Integer) {
                if (op == ScriptOps::And)
                    e = std::make_unique<ScriptIntOpExpr<ScriptOps::And>>(std::move(l), std::move(r));
                else if (op == ScriptOps::Or)
                    e = std::make_unique<ScriptIntOpExpr<ScriptOps::Or>>(std::move(l), std::move(r));
                else
                    e = std::make_unique<ScriptIntOpExpr<ScriptOps::Xor>>(std::move(l), std::move(r));
                e->type = ScriptType::of(ScriptType::Integer);
                return e;
            }
            if (variant && (a == ScriptType::Boolean || a == ScriptType::Integer || a == ScriptType::Variant)
                && (b == ScriptType::Boolean || b == ScriptType::Integer || b == ScriptType::Variant))
                return dynamic(ScriptType::of(a == ScriptType::Boolean || b == ScriptType::Boolean ? ScriptType::Boolean : ScriptType::Variant));
            fail(ScriptErrors::UndefinedOperator, at);
        case ScriptOps::Eq:
        case ScriptOps::Ne:
        case ScriptOps::Lt:
        case ScriptOps::Gt:
        case ScriptOps::Le:
        case ScriptOps::Ge: {
            const bool equality = op == ScriptOps::Eq || op == ScriptOps::Ne;
            if (a == ScriptType::Integer && b == ScriptType::Integer && localConst(l.get(), r.get()).first >= 0) {
                auto local = localConst(l.get(), r.get());
                e = compareNode<ScriptIntLocalConstBool>(op, local.first, local.second);
            } else if (a == ScriptType::Integer && b == ScriptType::Integer)
                e = compareNode<ScriptIntCompareExpr>(op, std::move(l), std::move(r));
            else if (l->type.isNumeric() && r->type.isNumeric())
                e = compareNode<ScriptDoubleCompareExpr>(op, toDouble(std::move(l), at), toDouble(std::move(r), at));
            else if (a == ScriptType::String && b == ScriptType::String)
                e = compareNode<ScriptStringCompareExpr>(op, std::move(l), std::move(r));
            else if (a == ScriptType::Boolean && b == ScriptType::Boolean && equality)
                e = op == ScriptOps::Eq ? ScriptExprPtr(std::make_unique<ScriptBoolOpExpr<ScriptOps::Eq>>(std::move(l), std::move(r)))
                                        : ScriptExprPtr(std::make_unique<ScriptBoolOpExpr<ScriptOps::Ne>>(std::move(l), std::move(r)));
            else if (variant || (equality && ((a == ScriptType::Color && b == ScriptType::Color)
                                              || ((l->type.isReference() || a == ScriptType::Nil) && (r->type.isReference() || b == ScriptType::Nil)))))
                return dynamic(ScriptType::of(ScriptType::Boolean));
            else
                fail(ScriptErrors::UndefinedOperator, at);
            e->type = ScriptType::of(ScriptType::Boolean);
            return e;
        }
        default: break;
        }
        // Arithmetic.
        if (op == ScriptOps::Add && a == ScriptType::String && b == ScriptType::String) {
            e = std::make_unique<ScriptConcatExpr>(std::move(l), std::move(r));
            e->type = ScriptType::of(ScriptType::String);
            return e;
        }
        if (variant) {
            auto fits = [](ScriptType::Base x) {
                return x == ScriptType::Integer || x == ScriptType::Double || x == ScriptType::String || x == ScriptType::Variant;
            };
            if (!fits(a) || !fits(b))
                fail(ScriptErrors::UndefinedOperator, at);
            return dynamic(ScriptType::of(ScriptType::Variant));
        }
        if (!l->type.isNumeric() || !r->type.isNumeric())
            fail(ScriptErrors::UndefinedOperator, at);
        if (a == ScriptType::Integer && b == ScriptType::Integer) {
            if (auto local = localConst(l.get(), r.get()); local.first >= 0 && (op == ScriptOps::Add || op == ScriptOps::Sub || op == ScriptOps::Mul)) {
                if (op == ScriptOps::Add)
                    e = std::make_unique<ScriptIntLocalConstExpr<ScriptOps::Add>>(local.first, local.second);
                else if (op == ScriptOps::Sub)
                    e = std::make_unique<ScriptIntLocalConstExpr<ScriptOps::Sub>>(local.first, local.second);
                else
                    e = std::make_unique<ScriptIntLocalConstExpr<ScriptOps::Mul>>(local.first, local.second);
                e->type = ScriptType::of(ScriptType::Integer);
                return e;
            }
            switch (op) {
            case ScriptOps::Add: e = std::make_unique<ScriptIntOpExpr<ScriptOps::Add>>(std::move(l), std::move(r)); break;
            case ScriptOps::Sub: e = std::make_unique<ScriptIntOpExpr<ScriptOps::Sub>>(std::move(l), std::move(r)); break;
            case ScriptOps::Mul: e = std::make_unique<ScriptIntOpExpr<ScriptOps::Mul>>(std::move(l), std::move(r)); break;
            case ScriptOps::IntDiv: e = std::make_unique<ScriptIntOpExpr<ScriptOps::IntDiv>>(std::move(l), std::move(r)); break;
            case ScriptOps::Mod: e = std::make_unique<ScriptIntOpExpr<ScriptOps::Mod>>(std::move(l), std::move(r)); break;
            default: break;
            }
            if (e) {
                e->type = ScriptType::of(ScriptType::Integer);
                return e;
            }
        }
        if (op == ScriptOps::IntDiv) {
            e = std::make_unique<ScriptDoubleIntDivExpr>(toDouble(std::move(l), at), toDouble(std::move(r), at));
            e->type = ScriptType::of(ScriptType::Integer);
            return e;
        }
        l = toDouble(std::move(l), at);
        r = toDouble(std::move(r), at);
        switch (op) {
        case ScriptOps::Add: e = std::make_unique<ScriptDoubleOpExpr<ScriptOps::Add>>(std::move(l), std::move(r)); break;
        case ScriptOps::Sub: e = std::make_unique<ScriptDoubleOpExpr<ScriptOps::Sub>>(std::move(l), std::move(r)); break;
        case ScriptOps::Mul: e = std::make_unique<ScriptDoubleOpExpr<ScriptOps::Mul>>(std::move(l), std::move(r)); break;
        case ScriptOps::Div: e = std::make_unique<ScriptDoubleOpExpr<ScriptOps::Div>>(std::move(l), std::move(r)); break;
        case ScriptOps::Pow: e = std::make_unique<ScriptDoubleOpExpr<ScriptOps::Pow>>(std::move(l), std::move(r)); break;
        case ScriptOps::Mod: e = std::make_unique<ScriptDoubleOpExpr<ScriptOps::Mod>>(std::move(l), std::move(r)); break;
        default: fail(ScriptErrors::UndefinedOperator, at);
        }
        e->type = ScriptType::of(ScriptType::Double);
        return e;
    }

    // ---- state ---------------------------------------------------------------

    const std::vector<ScriptToken> &m_t;
    size_t m_pos = 0;
    const ScriptContextBase *m_context;
    ScriptProgram &m_program;
    std::unordered_map<std::string, FunctionInfo> m_functions;
    std::vector<std::vector<Symbol>> m_scopes;
    std::vector<Symbol> m_globalConsts;
    std::vector<Loop> m_loops;
    std::vector<Block> m_open;
    ScriptFunction *m_fn = nullptr;
    int m_slots = 0;
    int m_loopIds = 0;
    int m_depth = 0;
    bool m_inMain = true;
};

} // namespace

std::shared_ptr<const ScriptProgram> ScriptCompiler::Compile(const QString &source, const ScriptContextBase *context)
{
    auto program = std::make_shared<ScriptProgram>();
    QByteArray utf8 = source.toUtf8();
    // The token buffer is kept per thread: band scripts are compiled once per
    // report row, and a fresh buffer each time costs more than the parse.
    thread_local std::vector<ScriptToken> tokens;
    std::vector<std::unique_ptr<std::string>> storage;
    ScriptLexer::Error lexError;
    if (!ScriptLexer::Tokenize(std::string_view(utf8.constData(), size_t(utf8.size())), tokens, storage, lexError)) {
        ScriptDiagnostic d;
        d.location.Line = lexError.line;
        d.location.Column = lexError.column;
        d.code = lexError.code;
        program->diagnostics.push_back(d);
        return program;
    }
    // Nodes go to the program's arena while this compile runs.
    struct ArenaScope {
        ScriptArena *saved;
        explicit ArenaScope(ScriptArena *a) : saved(ScriptArena::current()) { ScriptArena::current() = a; }
        ~ArenaScope() { ScriptArena::current() = saved; }
    } scope(&program->arena);
    try {
        Compiler compiler(tokens, context, *program);
        compiler.compile();
        program->ok = true;
    } catch (const CompileFailure &f) {
        program->diagnostics.push_back(f.diagnostic);
        program->functions.clear();
        program->main.body.reset();
    }
    return program;
}
