#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <QDialog>

#include <vector>

class QLineEdit;

// Asks for the run-time values of a report's conditions before it runs: one
// text row per run-time condition, labelled with its user label (else its
// field). OK stores each text as the condition's Tag and TagHumanReadable.
// The typed entry kinds (dates, lists, queries) are not offered yet: every
// value is typed as text.
class dlgParameterAskUser : public QDialog {
    Q_OBJECT
public:
    dlgParameterAskUser();

    // Modal within `parent`; true on OK.
    bool Display(const DID_UdadezodEro::QueryConditionList &conditions,
        const DID_UdadezodEro::DBWrapperRef &wrapper, QWidget *parent);

    // The rows shown by the last Display, in condition order (tests).
    const std::vector<QLineEdit *> &Fields() const { return m_fields; }

private:
    std::vector<QLineEdit *> m_fields;
};
