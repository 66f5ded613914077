#include "platform/Dictionary.h"

#include "platform/RuntimeException.h"

#include <atomic>

Dictionary::~Dictionary()
{
    std::vector<ObjectRef> pending;
    TakeChildren(pending);
    ReleaseChildren(pending);
}

void Dictionary::TakeChildren(std::vector<ObjectRef> &out)
{
    // Keys still shared stay with the other holders; the last holder hands
    // them over.
    if (m_keys && m_keys.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        m_keys->index.clear();
        for (const Variant &key : m_keys->order)
            if (key.IsObject())
                out.push_back(key.ObjectValue());
        m_keys->order.clear();
    }
    m_keys.reset();
    for (const Variant &value : m_values)
        if (value.IsObject())
            out.push_back(value.ObjectValue());
    m_values.clear();
}

const size_t *Dictionary::find(const Variant &key) const
{
    if (!m_keys)
        return nullptr;
    const auto it = m_keys->index.find(key);
    return it == m_keys->index.end() ? nullptr : &it->second;
}

Dictionary::KeySet &Dictionary::ownKeys()
{
    if (!m_keys) {
        m_keys = std::make_shared<KeySet>();
    } else if (m_keys.use_count() > 1) {
        m_keys = std::make_shared<KeySet>(*m_keys);
    } else {
        // The other holders' last reads of the keys come before their
        // release of them.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *m_keys;
}

bool Dictionary::HasKey(const Variant &key) const
{
    return find(key) != nullptr;
}

Variant Dictionary::Value(const Variant &key) const
{
    const size_t *at = find(key);
    if (!at) {
        QString text;
        try {
            text = key.StringValue();
        } catch (const RuntimeException &) {
            text = QStringLiteral("(object)");
        }
        throw KeyNotFoundException(QStringLiteral("Key not found: %1").arg(text));
    }
    return m_values[*at];
}

Variant Dictionary::Value(const Variant &key, const Variant &defaultValue) const
{
    const size_t *at = find(key);
    return at ? m_values[*at] : defaultValue;
}

const Variant *Dictionary::Find(const QString &key, KeyPlace &place) const
{
    const int at = FindIndex(key, place);
    return at < 0 ? nullptr : &m_values[size_t(at)];
}

int Dictionary::FindIndex(const QString &key, KeyPlace &place) const
{
    if (!m_keys)
        return -1;
    // The very spelling asked before, in the very keys it was found in.
    // (A caller asks with its one kept name: the same text, not compared.)
    const bool sameKey = place.m_key.constData() == key.constData() && place.m_key.size() == key.size();
    if (place.m_keys.get() != m_keys.get() || (!sameKey && place.m_key != key)) {
        const size_t *at = find(Variant(key));
        place.m_key = key;
        place.m_keys = m_keys;
        place.m_found = at != nullptr;
        place.m_index = at ? *at : 0;
    }
    return place.m_found ? int(place.m_index) : -1;
}

void Dictionary::SetValue(const Variant &key, const Variant &value)
{
    if (const size_t *at = find(key)) {
        m_values[*at] = value;
        return;
    }
    KeySet &keys = ownKeys();
    keys.order.push_back(key);
    keys.index.emplace(key, keys.order.size() - 1);
    m_values.push_back(value);
}

void Dictionary::Remove(const Variant &key)
{
    if (!find(key))
        throw KeyNotFoundException(QStringLiteral("Key not found"));
    KeySet &keys = ownKeys();
    const auto it = keys.index.find(key);
    const size_t at = it->second;
    keys.index.erase(it);
    keys.order.erase(keys.order.begin() + std::ptrdiff_t(at));
    m_values.erase(m_values.begin() + std::ptrdiff_t(at));
    for (auto &entry : keys.index)
        if (entry.second > at)
            --entry.second;
}

void Dictionary::Clear()
{
    m_keys.reset();
    m_values.clear();
}

void Dictionary::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(QStringLiteral("Index %1 is out of bounds (0 to %2)").arg(index).arg(Count() - 1));
}

Variant Dictionary::Key(int index) const
{
    checkIndex(index);
    return m_keys->order[size_t(index)];
}

Variant Dictionary::ValueAt(int index) const
{
    checkIndex(index);
    return m_values[size_t(index)];
}

QList<Variant> Dictionary::Keys() const
{
    QList<Variant> out;
    if (m_keys)
        out = QList<Variant>(m_keys->order.begin(), m_keys->order.end());
    return out;
}

QList<Variant> Dictionary::Values() const
{
    return QList<Variant>(m_values.begin(), m_values.end());
}

std::shared_ptr<Dictionary> Dictionary::Clone() const
{
    return std::make_shared<Dictionary>(*this);
}

std::shared_ptr<Dictionary> Dictionary::WithValues(std::vector<Variant> values) const
{
    if (values.size() != m_values.size())
        throw OutOfBoundsException(
            QStringLiteral("%1 values for a dictionary of %2 keys").arg(values.size()).arg(m_values.size()));
    auto copy = std::make_shared<Dictionary>();
    copy->m_keys = m_keys;
    copy->m_values = std::move(values);
    return copy;
}
