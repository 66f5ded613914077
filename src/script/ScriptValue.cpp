#include "script/ScriptValue.h"

#include "script/ScriptCells.h"

ScriptCell::~ScriptCell() = default;

void ScriptValue::releaseCell() noexcept
{
    if (m_cell->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_cell;
}

ScriptValue ScriptValue::adoptCell(Kind kind, ScriptCell *cell) noexcept
{
    ScriptValue v;
    v.m_kind = kind;
    v.m_cell = cell;
    return v;
}

ScriptValue ScriptValue::FromBoolean(bool value)
{
    ScriptValue v;
    v.m_kind = Kind::Boolean;
    v.m_i = 0;
    v.m_b = value;
    return v;
}

ScriptValue ScriptValue::FromInteger(int64_t value)
{
    ScriptValue v;
    v.m_kind = Kind::Integer;
    v.m_i = value;
    return v;
}

ScriptValue ScriptValue::FromDouble(double value)
{
    ScriptValue v;
    v.m_kind = Kind::Double;
    v.m_d = value;
    return v;
}

ScriptValue ScriptValue::FromColor(uint32_t rgba)
{
    ScriptValue v;
    v.m_kind = Kind::Color;
    v.m_i = 0;
    v.m_color = rgba;
    return v;
}

ScriptValue ScriptValue::FromText(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    return FromBytes(std::string(utf8.constData(), size_t(utf8.size())));
}

ScriptValue ScriptValue::FromBytes(const QByteArray &bytes)
{
    return FromBytes(std::string(bytes.constData(), size_t(bytes.size())));
}

ScriptValue ScriptValue::FromBytes(std::string bytes)
{
    return adoptCell(Kind::String, new ScriptStringCell(std::move(bytes)));
}

ScriptValue ScriptValue::FromObject(std::shared_ptr<void> object, const QString &className)
{
    if (!object)
        return ScriptValue();
    return adoptCell(Kind::Object, new ScriptObjectCell(std::move(object), className));
}

ScriptValue ScriptValue::FromArray(std::vector<ScriptValue> elements, const QString &elementType)
{
    auto *cell = new ScriptArrayCell;
    cell->items = std::move(elements);
    ScriptType t = scriptTypeFromName(elementType);
    cell->element = t.base == ScriptType::Void ? ScriptType::object(elementType) : t;
    return adoptCell(Kind::Array, cell);
}

bool ScriptValue::IsNil() const
{
    return m_kind == Kind::Nil;
}

int ScriptValue::VarType() const
{
    switch (m_kind) {
    case Kind::Nil: return ScriptVarType::Nil;
    case Kind::Boolean: return ScriptVarType::Boolean;
    case Kind::Integer: return ScriptVarType::Integer;
    case Kind::Double: return ScriptVarType::Double;
    case Kind::String: return ScriptVarType::String;
    case Kind::Color: return ScriptVarType::Color;
    case Kind::Object: return ScriptVarType::Object;
    case Kind::Array: {
        auto *a = static_cast<ScriptArrayCell *>(m_cell);
        return ScriptType::arrayOf(a->element).varType();
    }
    }
    return ScriptVarType::Nil;
}

bool ScriptValue::ToBoolean() const
{
    return m_kind == Kind::Boolean ? m_b : false;
}

int64_t ScriptValue::ToInteger() const
{
    switch (m_kind) {
    case Kind::Integer: return m_i;
    case Kind::Color: return int64_t(m_color);
    case Kind::Double:
        // Truncates toward zero; values out of range give 0 rather than
        // undefined behaviour.
        if (m_d != m_d || m_d >= 9223372036854775808.0 || m_d < -9223372036854775808.0)
            return 0;
        return int64_t(m_d);
    default: return 0;
    }
}

double ScriptValue::ToDouble() const
{
    switch (m_kind) {
    case Kind::Integer: return double(m_i);
    case Kind::Double: return m_d;
    default: return 0.0;
    }
}

uint32_t ScriptValue::ToColor() const
{
    if (m_kind == Kind::Color)
        return m_color;
    if (m_kind == Kind::Integer)
        return uint32_t(m_i);
    return 0;
}

static const std::string &emptyBytes()
{
    static const std::string empty;
    return empty;
}

const std::string &ScriptValue::Bytes() const
{
    if (m_kind == Kind::String)
        return static_cast<ScriptStringCell *>(m_cell)->text;
    return emptyBytes();
}

QString ScriptValue::ToText() const
{
    const std::string &b = Bytes();
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

QByteArray ScriptValue::ToBytes() const
{
    const std::string &b = Bytes();
    return QByteArray(b.data(), qsizetype(b.size()));
}

QString ScriptValue::ObjectClass() const
{
    if (m_kind == Kind::Object)
        return static_cast<ScriptObjectCell *>(m_cell)->className;
    return QString();
}

std::shared_ptr<void> ScriptValue::Object() const
{
    if (m_kind == Kind::Object)
        return static_cast<ScriptObjectCell *>(m_cell)->object;
    return nullptr;
}

std::vector<ScriptValue> *ScriptValue::ArrayElements() const
{
    if (m_kind == Kind::Array)
        return &static_cast<ScriptArrayCell *>(m_cell)->items;
    return nullptr;
}

QString ScriptValue::ArrayElementType() const
{
    if (m_kind == Kind::Array)
        return static_cast<ScriptArrayCell *>(m_cell)->element.name();
    return QString();
}
