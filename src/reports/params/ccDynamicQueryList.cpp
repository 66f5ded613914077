#include "reports/params/ccDynamicQueryList.h"

#include "core/ControlHelpers.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "reports/model/mStrings.h"
#include "reports/params/modPopupMenuExtends.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

ccDynamicQueryList::ccDynamicQueryList()
    : ccDynamicRow(400, 60)
{
    setFocusPolicy(Qt::NoFocus);
    m_prompt = MakePrompt(7, 0, 393, 20);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("pmList"));
    m_list->setGeometry(7, 20, 382, 20);
    m_optional = new QLabel(mStrings::kOptional(), this);
    m_optional->setObjectName(QStringLiteral("lblOptional"));
    m_optional->setGeometry(7, 40, 393, 20);
    QFont italic = m_optional->font();
    italic.setItalic(true);
    m_optional->setFont(italic);
}

void ccDynamicQueryList::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                              const DID_UdadezodEro::DBWrapperRef &connection)
{
    moQueryCondition = condition;
    const DID_UdadezodEro::QueryCondition &c = Condition();
    m_prompt->setText(c.sUserLabel);
    {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
    }
    if (!connection)
        throw NilObjectException(QStringLiteral("The query list has no database connection"));
    const RecordSetRef records = connection->SQLSelect(c.sQuery);
    if (connection->Error() || !records)
        return;
    if (c.bOptionalSelect)
        AddRowAndTag(m_list, mStrings::ALL(), Variant());
    // A record needs two columns: with fewer there is no value to offer.
    if (records->FieldCount() >= 2) {
        while (!records->IsEOF()) {
            AddRowAndTag(m_list, records->IdxField(1).StringValue(), records->IdxField(2).Value());
            records->MoveNext();
        }
    }
    // The stored value is text while a record's tag keeps its column's type:
    // a tag equal by value wins, else one whose text is the stored text.
    qint64 row = -1;
    if (!c.Tag.IsNil()) {
        row = ControlHelpers::ListFindTag(m_list, c.Tag, true);
        if (row < 0)
            row = ControlHelpers::ListFindTag(m_list, c.Tag, false);
    }
    m_list->setCurrentIndex(int(row));
    m_optional->setVisible(c.bOptionalSelect);
}

bool ccDynamicQueryList::Validate()
{
    SetbError(false);
    if (Condition().bOptionalSelect)
        return true;
    if (m_list->currentIndex() >= 0)
        return true;
    SetbError(true);
    Refuse(mStrings::The_Popup_has_no_selection());
    return false;
}

void ccDynamicQueryList::Save()
{
    DID_UdadezodEro::QueryCondition &c = Condition();
    const int row = m_list->currentIndex();
    if (row < 0 && c.bOptionalSelect) {
        c.Tag = Variant();
        c.TagHumanReadable = mStrings::ALL();
        return;
    }
    if (row < 0)
        throw OutOfBoundsException(QStringLiteral("The query list has no selected row"));
    c.Tag = ControlHelpers::TagOf(m_list->itemData(row));
    c.TagHumanReadable = m_list->itemText(row);
}
