#pragma once

#include "reports/params/ccDynamicRow.h"

class QLabel;
class QLineEdit;

// The text row: the user label in bold above a one-line field. Every text is
// accepted and saved exactly as typed.
class ccDynamicStrings : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicStrings();

    QLabel *lblPrompt() const { return m_prompt; }
    QLineEdit *txtData() const { return m_data; }

    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    void Save() override;
    bool Validate() override;

private:
    QLabel *m_prompt;
    QLineEdit *m_data;
};
