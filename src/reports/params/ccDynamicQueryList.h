#pragma once

#include "reports/params/ccDynamicRow.h"

class QComboBox;
class QLabel;

// The row choosing one record of the author's query, run on the report's
// connection when the row loads: the first column is the text shown, the
// second the value. An optional condition offers "ALL" first, which (like
// no choice) leaves the condition without a value.
class ccDynamicQueryList : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicQueryList();

    QLabel *lblPrompt() const { return m_prompt; }
    QComboBox *pmList() const { return m_list; }
    QLabel *lblOptional() const { return m_optional; }

    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    void Save() override;
    bool Validate() override;

private:
    QLabel *m_prompt;
    QComboBox *m_list;
    QLabel *m_optional;
};
