#pragma once

#include "script/ScriptType.h"
#include "script/ScriptValue.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScriptArrayCell;

// What a run may hold at once in strings and arrays. Cells made by a run
// count their size here and give it back when they die, which may be after
// the run, so the meter is shared by reference.
class ScriptMemoryMeter {
public:
    explicit ScriptMemoryMeter(int64_t limit) : m_limit(limit) {}
    // False when taking the bytes would pass the limit (nothing is taken then).
    bool take(int64_t bytes)
    {
        int64_t now = m_used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (m_limit > 0 && now > m_limit) {
            m_used.fetch_sub(bytes, std::memory_order_relaxed);
            return false;
        }
        return true;
    }
    void give(int64_t bytes) { m_used.fetch_sub(bytes, std::memory_order_relaxed); }
    int64_t used() const { return m_used.load(std::memory_order_relaxed); }
    bool fits(int64_t bytes) const { return m_limit <= 0 || used() + bytes <= m_limit; }

    // The arrays of the run that are still alive. An array of Variants can
    // hold itself, directly or through others, and reference counts alone
    // then never free it: once the run has let go of everything, what is
    // left can only be such a ring, and emptying it frees it.
    void track(ScriptArrayCell *cell);
    void untrack(ScriptArrayCell *cell);
    void emptyArrays();

private:
    std::atomic<int64_t> m_used{0};
    int64_t m_limit;
    std::mutex m_arraysLock;
    ScriptArrayCell *m_arrays = nullptr;
};

class ScriptMeteredCell : public ScriptCell {
public:
    ~ScriptMeteredCell() override
    {
        if (meter)
            meter->give(charged);
    }
    std::shared_ptr<ScriptMemoryMeter> meter;
    int64_t charged = 0;
};

class ScriptStringCell final : public ScriptMeteredCell {
public:
    explicit ScriptStringCell(std::string s) : text(std::move(s)) {}
    std::string text;
};

class ScriptArrayCell final : public ScriptMeteredCell {
public:
    ~ScriptArrayCell() override
    {
        if (meter)
            meter->untrack(this);
    }
    std::vector<ScriptValue> items;
    ScriptType element;    // the declared element type
    ScriptArrayCell *previousTracked = nullptr;
    ScriptArrayCell *nextTracked = nullptr;
};

inline void ScriptMemoryMeter::track(ScriptArrayCell *cell)
{
    std::lock_guard<std::mutex> lock(m_arraysLock);
    cell->nextTracked = m_arrays;
    if (m_arrays)
        m_arrays->previousTracked = cell;
    m_arrays = cell;
}

inline void ScriptMemoryMeter::untrack(ScriptArrayCell *cell)
{
    std::lock_guard<std::mutex> lock(m_arraysLock);
    if (cell->previousTracked)
        cell->previousTracked->nextTracked = cell->nextTracked;
    else if (m_arrays == cell)
        m_arrays = cell->nextTracked;
    if (cell->nextTracked)
        cell->nextTracked->previousTracked = cell->previousTracked;
    cell->previousTracked = cell->nextTracked = nullptr;
}

inline void ScriptMemoryMeter::emptyArrays()
{
    // Every survivor is held while the rings are cut, so none dies (and
    // leaves the list) halfway; they go when the last hold is dropped.
    std::vector<ScriptValue> held;
    {
        std::lock_guard<std::mutex> lock(m_arraysLock);
        for (ScriptArrayCell *cell = m_arrays; cell; cell = cell->nextTracked) {
            cell->refs.fetch_add(1, std::memory_order_relaxed);
            held.push_back(ScriptValue::adoptCell(ScriptValue::Kind::Array, cell));
        }
    }
    for (ScriptValue &value : held) {
        std::vector<ScriptValue> items;
        static_cast<ScriptArrayCell *>(value.cell())->items.swap(items);
    }
}

class ScriptObjectCell final : public ScriptCell {
public:
    ScriptObjectCell(std::shared_ptr<void> o, QString c) : object(std::move(o)), className(std::move(c)) {}
    std::shared_ptr<void> object;
    QString className;
};
