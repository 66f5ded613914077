#pragma once

#include "platform/Object.h"
#include "platform/Variant.h"

#include <QList>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Keys and values are Variants. Keys compare as Variants do: texts without
// regard to letter case, numbers by value, objects by identity. An entry keeps
// the key spelling it was first stored with (storing "NAME" over "Name"
// changes the value, not the key), and entries stay in the order they were
// first added.
//
// A Dictionary is shared by reference: callers rely on seeing each other's
// changes, so it is passed as a DictionaryRef, and it derives from Object so
// that it can sit inside a Variant (and inside another Dictionary).
//
// Copies (Clone, WithValues, the copy constructor) share one set of keys
// with their source until one of them adds or removes a key: a report holds
// one dictionary per row, all of the same field names.
class Dictionary : public Object {
public:
    Dictionary() = default;
    Dictionary(const Dictionary &) = default;
    Dictionary &operator=(const Dictionary &) = default;
    ~Dictionary() override;
    void TakeChildren(std::vector<ObjectRef> &out) override;

    bool HasKey(const Variant &key) const;
    // The value stored under `key`; KeyNotFoundException when there is none.
    Variant Value(const Variant &key) const;
    // The value stored under `key`, or `defaultValue` when there is none.
    Variant Value(const Variant &key, const Variant &defaultValue) const;

    // Where a text key was found among a dictionary's keys, kept by a caller
    // that reads one name from many dictionaries sharing their keys (the
    // rows of one query), so that each read after the first is no look-up.
    // The place holds the keys it was found in, and keys that are held are
    // never changed in place: a dictionary sharing them copies them before
    // it adds or removes a key, and so no longer matches the place.
    class KeyPlace {
        friend class Dictionary;
        QString m_key;
        std::shared_ptr<const void> m_keys;
        size_t m_index = 0;
        bool m_found = false;
    };
    // The value stored under the text `key` as Value finds it, nullptr when
    // there is none; valid until the dictionary changes. `place` is looked
    // at first and kept for the next call.
    const Variant *Find(const QString &key, KeyPlace &place) const;
    // The index of the entry Find finds, -1 when there is none.
    int FindIndex(const QString &key, KeyPlace &place) const;
    Variant Lookup(const Variant &key, const Variant &defaultValue) const { return Value(key, defaultValue); }
    // Stores a value; a new key goes to the end, an existing one keeps its
    // place and its first spelling.
    void SetValue(const Variant &key, const Variant &value);
    // KeyNotFoundException when there is no such key.
    void Remove(const Variant &key);
    void Clear();

    int Count() const { return int(m_values.size()); }
    // Entries by index, 0 to Count() - 1, in insertion order;
    // OutOfBoundsException outside that range. (The index form is ValueAt, not
    // Value, so that an integer key can never be taken for an index.)
    Variant Key(int index) const;
    Variant ValueAt(int index) const;
    QList<Variant> Keys() const;
    QList<Variant> Values() const;

    // A new dictionary with the same entries (the values themselves are shared
    // as Variants are: objects stay the same objects).
    std::shared_ptr<Dictionary> Clone() const;
    // A new dictionary with these keys and `values` in their order, one per
    // key; OutOfBoundsException otherwise.
    std::shared_ptr<Dictionary> WithValues(std::vector<Variant> values) const;

private:
    struct KeySet {
        std::vector<Variant> order;
        std::unordered_map<Variant, size_t, VariantHash> index;
    };

    void checkIndex(int index) const;
    // The place of a key, or nullptr.
    const size_t *find(const Variant &key) const;
    // The keys, this dictionary's own from now on.
    KeySet &ownKeys();

    // Null while there has never been a key.
    std::shared_ptr<KeySet> m_keys;
    std::vector<Variant> m_values;
};

using DictionaryRef = std::shared_ptr<Dictionary>;
