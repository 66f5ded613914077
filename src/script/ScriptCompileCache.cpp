#include "script/ScriptCompileCache.h"

#include "script/ScriptProgram.h"

ScriptCompileCache::ScriptCompileCache(std::size_t capacity) : m_capacity(capacity ? capacity : 1) {}

ScriptCompileCache::~ScriptCompileCache() = default;

std::size_t ScriptCompileCache::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_order.size();
}

void ScriptCompileCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_index.clear();
    m_order.clear();
}

std::shared_ptr<const ScriptProgram> ScriptCompileCache::find(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, it.value());
    return it.value()->second;
}

void ScriptCompileCache::insert(const QString &key, std::shared_ptr<const ScriptProgram> program)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        it.value()->second = std::move(program);
        m_order.splice(m_order.begin(), m_order, it.value());
        return;
    }
    m_order.emplace_front(key, std::move(program));
    m_index.insert(key, m_order.begin());
    while (m_order.size() > m_capacity) {
        m_index.remove(m_order.back().first);
        m_order.pop_back();
    }
}
