#include "reports/params/dlgParameterAskUser.h"

#include "reports/model/mStrings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

dlgParameterAskUser::dlgParameterAskUser() = default;

bool dlgParameterAskUser::Display(const DID_UdadezodEro::QueryConditionList &conditions,
    const DID_UdadezodEro::DBWrapperRef &, QWidget *parent)
{
    if (parent) {
        setParent(parent, Qt::Dialog);
        setWindowModality(Qt::WindowModal);
    }
    auto *form = new QFormLayout(this);
    std::vector<DID_UdadezodEro::QueryConditionRef> asked;
    m_fields.clear();
    for (const auto &condition : conditions) {
        if (!condition || !condition->bIsRuntime)
            continue;
        auto *field = new QLineEdit(this);
        if (!condition->TagHumanReadable.IsNil())
            field->setText(condition->TagHumanReadable.StringValue());
        form->addRow(condition->sUserLabel.isEmpty() ? condition->Field : condition->sUserLabel, field);
        m_fields.push_back(field);
        asked.push_back(condition);
    }
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(mStrings::OK(), QDialogButtonBox::AcceptRole);
    buttons->addButton(mStrings::Cancel(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    if (exec() != QDialog::Accepted)
        return false;
    for (size_t i = 0; i < asked.size(); ++i) {
        asked[i]->Tag = m_fields[i]->text();
        asked[i]->TagHumanReadable = m_fields[i]->text();
    }
    return true;
}
