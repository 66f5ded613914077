#pragma once

#include "reports/params/ccDynamicRow.h"

class QLabel;
class QLineEdit;

// The row for one number: a whole number for an "Integer" column, a decimal
// one for "Double". The typed text is checked against the condition's limits
// (stored as text); the number is saved, the text as typed shown to people.
class ccDynamicNumeric : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicNumeric();

    QLabel *lblPrompt() const { return m_prompt; }
    QLineEdit *txtData() const { return m_data; }
    QLabel *lblMinMax() const { return m_minMax; }

    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    void Save() override;
    bool Validate() override;

    bool bDouble = false;

private:
    QLabel *m_prompt;
    QLineEdit *m_data;
    QLabel *m_minMax;
};
