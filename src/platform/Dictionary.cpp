#include "platform/Dictionary.h"

#include "platform/RuntimeException.h"

Dictionary::~Dictionary()
{
    std::vector<ObjectRef> pending;
    TakeChildren(pending);
    ReleaseChildren(pending);
}

void Dictionary::TakeChildren(std::vector<ObjectRef> &out)
{
    m_index.clear();
    for (auto &entry : m_entries) {
        if (entry.first.IsObject())
            out.push_back(entry.first.ObjectValue());
        if (entry.second.IsObject())
            out.push_back(entry.second.ObjectValue());
    }
    m_entries.clear();
}

bool Dictionary::HasKey(const Variant &key) const
{
    return m_index.find(key) != m_index.end();
}

Variant Dictionary::Value(const Variant &key) const
{
    const auto it = m_index.find(key);
    if (it == m_index.end()) {
        QString text;
        try {
            text = key.StringValue();
        } catch (const RuntimeException &) {
            text = QStringLiteral("(object)");
        }
        throw KeyNotFoundException(QStringLiteral("Key not found: %1").arg(text));
    }
    return m_entries[it->second].second;
}

Variant Dictionary::Value(const Variant &key, const Variant &defaultValue) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? defaultValue : m_entries[it->second].second;
}

void Dictionary::SetValue(const Variant &key, const Variant &value)
{
    const auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_entries[it->second].second = value;
        return;
    }
    m_entries.emplace_back(key, value);
    m_index.emplace(key, m_entries.size() - 1);
}

void Dictionary::Remove(const Variant &key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        throw KeyNotFoundException(QStringLiteral("Key not found"));
    const size_t at = it->second;
    m_index.erase(it);
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(at));
    for (auto &entry : m_index)
        if (entry.second > at)
            --entry.second;
}

void Dictionary::Clear()
{
    m_entries.clear();
    m_index.clear();
}

void Dictionary::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(QStringLiteral("Index %1 is out of bounds (0 to %2)").arg(index).arg(Count() - 1));
}

Variant Dictionary::Key(int index) const
{
    checkIndex(index);
    return m_entries[size_t(index)].first;
}

Variant Dictionary::ValueAt(int index) const
{
    checkIndex(index);
    return m_entries[size_t(index)].second;
}

QList<Variant> Dictionary::Keys() const
{
    QList<Variant> out;
    out.reserve(qsizetype(m_entries.size()));
    for (const auto &e : m_entries)
        out.append(e.first);
    return out;
}

QList<Variant> Dictionary::Values() const
{
    QList<Variant> out;
    out.reserve(qsizetype(m_entries.size()));
    for (const auto &e : m_entries)
        out.append(e.second);
    return out;
}

std::shared_ptr<Dictionary> Dictionary::Clone() const
{
    auto copy = std::make_shared<Dictionary>();
    copy->m_entries = m_entries;
    copy->m_index = m_index;
    return copy;
}
