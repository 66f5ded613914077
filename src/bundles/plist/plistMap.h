#pragma once

#include "platform/RuntimeException.h"

#include <QHash>
#include <QList>
#include <QString>

// The key tables of a property-list node. Keys compare without regard to
// letter case and keep the spelling they were first stored with; the table
// yields its keys in the order they were first added, and storing a new value
// under an existing key keeps its place, so a node is written back in the
// order it was read.
template <typename T>
class plistMap {
public:
    int Count() const { return static_cast<int>(m_keys.size()); }
    bool HasKey(const QString &key) const { return m_index.contains(Fold(key)); }

    // The key at a position of the table's order, as first spelled.
    const QString &Key(int position) const
    {
        if (position < 0 || position >= Count())
            throw OutOfBoundsException(QStringLiteral("Position %1 is outside the table").arg(position));
        return m_keys.at(position);
    }
    const QList<QString> &Keys() const { return m_keys; }

    // The position of a key, or -1.
    int IndexOf(const QString &key) const { return m_index.value(Fold(key), -1); }

    const T &Value(const QString &key) const
    {
        const int i = IndexOf(key);
        if (i < 0)
            throw KeyNotFoundException(QStringLiteral("Key not found: ") + key);
        return m_values.at(i);
    }
    T Lookup(const QString &key, const T &fallback = T()) const
    {
        const int i = IndexOf(key);
        return i < 0 ? fallback : m_values.at(i);
    }
    const T &ValueAt(int position) const
    {
        Key(position);
        return m_values.at(position);
    }

    void Set(const QString &key, const T &value)
    {
        const QString folded = Fold(key);
        auto it = m_index.constFind(folded);
        if (it != m_index.constEnd()) {
            m_values[*it] = value;
            return;
        }
        m_index.insert(folded, Count());
        m_keys.append(key);
        m_values.append(value);
    }

    // Removing a key that the table does not hold is the caller's fault.
    void Remove(const QString &key)
    {
        const int i = IndexOf(key);
        if (i < 0)
            throw KeyNotFoundException(QStringLiteral("Key not found: ") + key);
        m_keys.removeAt(i);
        m_values.removeAt(i);
        m_index.remove(Fold(key));
        for (auto it = m_index.begin(); it != m_index.end(); ++it)
            if (*it > i)
                --*it;
    }

    void Clear()
    {
        m_keys.clear();
        m_values.clear();
        m_index.clear();
    }

    static QString Fold(const QString &key) { return key.toCaseFolded(); }

private:
    QList<QString> m_keys;
    QList<T> m_values;
    QHash<QString, int> m_index;
};
