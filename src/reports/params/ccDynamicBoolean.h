#pragma once

#include "reports/params/ccDynamicRow.h"

class QCheckBox;

// The yes/no row: one bold check box captioned with the user label.
class ccDynamicBoolean : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicBoolean();

    QCheckBox *chkDynamic() const { return m_check; }

    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    // A Boolean column gets True/False ("true"/"false"), any other 1/0.
    void Save() override;
    bool Validate() override;

private:
    QCheckBox *m_check;
};
