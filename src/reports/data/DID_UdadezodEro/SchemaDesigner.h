#pragma once

#include "platform/Object.h"

#include <QString>
#include <memory>

namespace DID_UdadezodEro {

// What a connection wrapper asks of the designer attached to it while the
// schema loads: the designer passes each on to its host window.
class SchemaDesigner : public Object {
public:
    virtual void UpdateLoadStatus(const QString &text) = 0;
    // True asks to leave the column / table out.
    virtual bool FieldAddIsOkay(const QString &table, const QString &field) = 0;
    virtual bool TableViewAddIsOkay(const QString &name) = 0;
};

using SchemaDesignerRef = std::shared_ptr<SchemaDesigner>;

}  // namespace DID_UdadezodEro
