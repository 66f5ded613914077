#include "script/ScriptType.h"

#include "script/ScriptValue.h"

static QString baseName(ScriptType::Base b, const QString &cls)
{
    switch (b) {
    case ScriptType::Void: return QStringLiteral("Void");
    case ScriptType::Nil: return QStringLiteral("Nil");
    case ScriptType::Boolean: return QStringLiteral("Boolean");
    case ScriptType::Integer: return QStringLiteral("Integer");
    case ScriptType::Double: return QStringLiteral("Double");
    case ScriptType::String: return QStringLiteral("String");
    case ScriptType::Color: return QStringLiteral("Color");
    case ScriptType::Variant: return QStringLiteral("Variant");
    case ScriptType::Object:
    case ScriptType::Exception: return cls;
    case ScriptType::Array: return QStringLiteral("Array");
    }
    return QString();
}

QString ScriptType::name() const
{
    if (base == Array)
        return baseName(element, className) + QStringLiteral("()");
    return baseName(base, className);
}

static int baseVarType(ScriptType::Base b)
{
    switch (b) {
    case ScriptType::Boolean: return ScriptVarType::Boolean;
    case ScriptType::Integer: return ScriptVarType::Integer;
    case ScriptType::Double: return ScriptVarType::Double;
    case ScriptType::String: return ScriptVarType::String;
    case ScriptType::Color: return ScriptVarType::Color;
    case ScriptType::Variant: return 12;
    case ScriptType::Object:
    case ScriptType::Exception: return ScriptVarType::Object;
    default: return ScriptVarType::Nil;
    }
}

int ScriptType::varType() const
{
    if (base == Array)
        return ScriptVarType::Array + baseVarType(element);
    return baseVarType(base);
}

ScriptType scriptTypeFromName(const QString &raw)
{
    QString name = raw.trimmed();
    if (name.endsWith(QStringLiteral("()"))) {
        ScriptType e = scriptTypeFromName(name.left(name.size() - 2));
        if (e.base == ScriptType::Void || e.base == ScriptType::Array)
            return ScriptType();
        return ScriptType::arrayOf(e);
    }
    const QString n = name.toLower();
    if (n == QLatin1String("integer") || n == QLatin1String("int64") || n == QLatin1String("int32"))
        return ScriptType::of(ScriptType::Integer);
    if (n == QLatin1String("double") || n == QLatin1String("single"))
        return ScriptType::of(ScriptType::Double);
    if (n == QLatin1String("string"))
        return ScriptType::of(ScriptType::String);
    if (n == QLatin1String("boolean"))
        return ScriptType::of(ScriptType::Boolean);
    if (n == QLatin1String("color"))
        return ScriptType::of(ScriptType::Color);
    if (n == QLatin1String("variant"))
        return ScriptType::of(ScriptType::Variant);
    return ScriptType();
}
