#pragma once

#include "reports/params/ccDynamicRow.h"

class QComboBox;
class QLabel;

// The row choosing one of the author's text and tag pairs: the tag becomes
// the value, the text what people read.
class ccDynamicUserList : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicUserList();

    QLabel *lblPrompt() const { return m_prompt; }
    QComboBox *pmList() const { return m_list; }

    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    void Save() override;
    bool Validate() override;

private:
    QLabel *m_prompt;
    QComboBox *m_list;
};
