#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"
#include "reports/data/DID_UdadezodEro/Join.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DID_UdadezodEro {

// A named join chain from one table to another, loaded lazily from the
// shortest path over its key list's graph.
class Relations : public Object {
public:
    explicit Relations(ForeignKeyListRef keys);
    Relations(const JSONItemRef &record, ForeignKeyListRef keys);

    // Appends one step per pair of neighbouring tables of the shortest path
    // from `fromTable` to `toTable`; True when the relation holds a step.
    bool LazyLoadRelation(const QString &fromTable, const QString &toTable);
    std::vector<JoinRef> &GetJoins() { return aroJoins; }
    const ForeignKeyListRef &ForeignKeys() const { return aroForeignKeys; }
    JSONItemRef ToJSON() const;

    QString Name;

private:
    void BuildJoinArray(QStringList path);

    ForeignKeyListRef aroForeignKeys;
    std::vector<JoinRef> aroJoins;
};

using RelationsRef = std::shared_ptr<Relations>;

}  // namespace DID_UdadezodEro
