#pragma once

#include "script/ScriptType.h"
#include "script/ScriptValue.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

private:
    std::atomic<int64_t> m_used{0};
    int64_t m_limit;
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
    std::vector<ScriptValue> items;
    ScriptType element;    // the declared element type
};

class ScriptObjectCell final : public ScriptCell {
public:
    ScriptObjectCell(std::shared_ptr<void> o, QString c) : object(std::move(o)), className(std::move(c)) {}
    std::shared_ptr<void> object;
    QString className;
};
