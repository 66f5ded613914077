#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"

// What the run-time parameter prompt asks of every row, whatever it shows:
// Load once with its condition, then on OK Validate (the row explains a
// refusal itself) and, once every row has accepted, Save into the condition.
class itrDynamicRows {
public:
    virtual ~itrDynamicRows() = default;
    virtual void Load(const DID_UdadezodEro::QueryConditionRef &condition,
                      const DID_UdadezodEro::DBWrapperRef &connection) = 0;
    virtual void Save() = 0;
    virtual bool Validate() = 0;
};
