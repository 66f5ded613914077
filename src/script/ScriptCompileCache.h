#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

struct ScriptProgram;

// A bounded cache of compiled scripts that engines on several threads can
// share: report band scripts are compiled once per row, mostly from the same
// few sources. The key holds the source and the context's class and methods;
// an entry keeps the compile's errors, so an engine that hits it reports them
// again. The least recently used entry goes first.
class ScriptCompileCache {
public:
    explicit ScriptCompileCache(std::size_t capacity = 64);
    ~ScriptCompileCache();

    std::size_t Count() const;
    void Clear();

    // Used by the engine.
    std::shared_ptr<const ScriptProgram> find(const QString &key);
    void insert(const QString &key, std::shared_ptr<const ScriptProgram> program);

private:
    using Entry = std::pair<QString, std::shared_ptr<const ScriptProgram>>;
    mutable std::mutex m_mutex;
    std::size_t m_capacity;
    std::list<Entry> m_order;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};
