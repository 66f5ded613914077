/*
 * Reads the one-line declarations a host registers and turns them into the method table and class
 * list that scripts are compiled against. AddMethod parses a declaration with regular expressions,
 * and resolving its types adds unknown type names to the class list as a side effect. Both lists
 * are then flattened by signature(), which ScriptEngine uses for its cache key and to decide
 * whether a compiled program survives a change of context. Bad declarations are refused by
 * throwing std::invalid_argument.
 */
#include "script/ScriptContextBase.h"

#include "script/ScriptLexer.h"
#include "script/ScriptMethodDeclaration.h"

#include <QRegularExpression>

#include <stdexcept>

ScriptContextBase::ScriptContextBase() = default;
ScriptContextBase::~ScriptContextBase() = default;

QString ScriptContextBase::ClassName() const
{
    return QStringLiteral("ScriptContextBase");
}

void ScriptContextBase::addClass(const QString &name)
{
    // Names differing only in case are one class; the first spelling is kept and later ones are
    // ignored.
    for (const QString &c : m_classNames)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return;
    m_classNames.push_back(name);
}

void ScriptContextBase::DeclareClass(const QString &className)
{
    // A name that scriptTypeFromName already resolves, such as a built-in type, is refused here,
    // since it could not also mean a host class.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(className).hasMatch() || scriptTypeFromName(className).base != ScriptType::Void)
        throw std::invalid_argument("not a class name: " + className.toStdString());
    addClass(className);
}

// The adder comes in as a member pointer because addClass is private and this free function cannot
// name it.
static ScriptType declaredType(const QString &text, ScriptContextBase *self, void (ScriptContextBase::*add)(const QString &))
{
    ScriptType t = scriptTypeFromName(text);
    if (t.base != ScriptType::Void)
        return t;
    static const QRegularExpression cls(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(\\(\\))?$"));
    auto m = cls.match(text.trimmed());
    if (!m.hasMatch())
        throw std::invalid_argument("unreadable type: " + text.toStdString());
    (self->*add)(m.captured(1));
    ScriptType o = ScriptType::object(m.captured(1));
    // Group 2 is the optional "()", so "Dictionary()" gives an array of Dictionary objects and
    // "Dictionary" a single one.
    return m.capturedLength(2) ? ScriptType::arrayOf(o) : o;
}

void ScriptContextBase::AddMethod(const QString &declaration, Method method)
{
    static const QRegularExpression head(QStringLiteral(
        "^\\s*(sub|function)\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:\\((.*)\\))?\\s*(?:as\\s+([A-Za-z_][A-Za-z0-9_]*(?:\\(\\))?))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = head.match(declaration);
    if (!m.hasMatch() || !method)
        throw std::invalid_argument("unreadable method declaration: " + declaration.toStdString());
    auto decl = std::make_shared<ScriptMethodDeclaration>();
    decl->declaration = declaration.simplified();
    decl->isFunction = m.captured(1).compare(QLatin1String("function"), Qt::CaseInsensitive) == 0;
    decl->name = m.captured(2);
    if (ScriptLexer::KeywordOf(decl->name.toStdString()) != ScriptKeyword::None)
        throw std::invalid_argument("a keyword cannot name a method: " + declaration.toStdString());
    decl->method = std::move(method);
    // Equal means a contradiction: a Function without a result type, or a Sub with one.
    if (decl->isFunction == m.captured(4).isEmpty())
        throw std::invalid_argument("a Function needs a result type, a Sub has none: " + declaration.toStdString());
    if (decl->isFunction)
        decl->result = declaredType(m.captured(4), this, &ScriptContextBase::addClass);
    const QString params = m.captured(3).trimmed();
    if (!params.isEmpty()) {
        static const QRegularExpression param(QStringLiteral(
            "^\\s*(?:byval\\s+)?([A-Za-z_][A-Za-z0-9_]*)\\s+as\\s+(\\S+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
        // Empty pieces are kept by split, so a stray comma, as in "a As Integer,", fails the
        // pattern below.
        for (const QString &p : params.split(QLatin1Char(','))) {
            auto pm = param.match(p);
            if (!pm.hasMatch())
                throw std::invalid_argument("unreadable parameter: " + p.toStdString());
            decl->parameters.push_back({pm.captured(1), declaredType(pm.captured(2), this, &ScriptContextBase::addClass)});
        }
    }
    // Parameter types play no part: F(a As Integer) and f(b As String) clash.
    for (const auto &existing : m_methods)
        if (existing->name.compare(decl->name, Qt::CaseInsensitive) == 0
            && existing->parameters.size() == decl->parameters.size())
            throw std::invalid_argument("method declared twice: " + declaration.toStdString());
    m_methods.push_back(std::move(decl));
}

QString ScriptContextBase::signature() const
{
    // The order of registration and the spelling count, but spacing does not, as declarations were
    // stored simplified.
    QString s = ClassName();
    for (const auto &m : m_methods) {
        s += QLatin1Char('\n');
        s += m->declaration;
    }
    for (const QString &c : m_classNames) {
        s += QStringLiteral("\nclass ");
        s += c;
    }
    return s;
}
