/*
 * Shows a yes/no query condition as a check box: Load keeps the condition and ticks the box from
 * its stored value, and Save writes the box's state back into that condition, so Load has to come
 * first.
 */
#include "reports/params/ccDynamicBoolean.h"

#include "platform/Text.h"

#include <QCheckBox>

ccDynamicBoolean::ccDynamicBoolean()
    : ccDynamicRow(400, 40)
{
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("chkDynamic"));
    m_check->setGeometry(1, 11, 399, 20);
    QFont bold = m_check->font();
    bold.setBold(true);
    m_check->setFont(bold);
    Lock(m_check, true);
}

void ccDynamicBoolean::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                            const DID_UdadezodEro::DBWrapperRef &)
{
    moQueryCondition = condition;
    m_check->setText(Condition().sUserLabel);
    // A nil Tag leaves the box as it stands, which is unticked on a new row.
    if (!condition->Tag.IsNil())
        m_check->setChecked(condition->Tag.BooleanValue());
}

void ccDynamicBoolean::Save()
{
    DID_UdadezodEro::QueryCondition &condition = Condition();
    const bool checked = m_check->isChecked();
    if (TextEquals(DataTypeOf(condition), QStringLiteral("Boolean"))) {
        condition.Tag = checked;
        condition.TagHumanReadable = checked ? QStringLiteral("true") : QStringLiteral("false");
    } else {
        condition.Tag = qint64(checked ? 1 : 0);
        condition.TagHumanReadable = checked ? QStringLiteral("1") : QStringLiteral("0");
    }
}

bool ccDynamicBoolean::Validate()
{
    // Ticked and unticked are both acceptable answers, so there is nothing to refuse.
    SetbError(false);
    return true;
}
