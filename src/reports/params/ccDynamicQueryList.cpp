#include "reports/params/ccDynamicQueryList.h"

#include "core/helpers/ControlHelpers.h"
#include "platform/MainThread.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "reports/model/mStrings.h"
#include "reports/params/modPopupMenuExtends.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextDocument>

#include <mutex>

ccDynamicQueryList::ccDynamicQueryList()
    : ccDynamicRow(400, 60)
{
    setFocusPolicy(Qt::NoFocus);
    m_prompt = MakePrompt(7, 0, 393, 20);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("pmList"));
    m_list->setGeometry(7, 20, 382, 20);
    m_optional = new QLabel(mStrings::kOptional(), this);
    m_optional->setTextFormat(Qt::PlainText);
    m_optional->setObjectName(QStringLiteral("lblOptional"));
    m_optional->setGeometry(7, 40, 393, 20);
    QFont italic = m_optional->font();
    italic.setItalic(true);
    m_optional->setFont(italic);
}

ccDynamicQueryList::~ccDynamicQueryList()
{
    stopReading();
}

void ccDynamicQueryList::stopReading()
{
    if (m_reading)
        m_reading->cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    m_reading.reset();
}

namespace {

// The lists of one prompt share the report's connection, whose error state
// belongs to the last statement: their queries run one at a time.
std::mutex &queryMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void ccDynamicQueryList::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                              const DID_UdadezodEro::DBWrapperRef &connection)
{
    stopReading();
    moQueryCondition = condition;
    const DID_UdadezodEro::QueryCondition &c = Condition();
    m_prompt->setText(c.sUserLabel);
    {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
    }
    if (!connection)
        throw NilObjectException(QStringLiteral("The query list has no database connection"));
    m_optional->setText(mStrings::kOptional());
    m_optional->setToolTip(QString());
    m_optional->setVisible(c.bOptionalSelect);
    m_list->setEnabled(false);
    m_list->setPlaceholderText(QStringLiteral("Reading the list..."));

    auto reading = std::make_shared<Reading>();
    m_reading = reading;
    const QString sql = c.sQuery;
    m_worker = std::thread([this, reading, connection, sql] {
        // Nothing may leave the worker: a failure is the list's failure.
        try {
            std::lock_guard lock(queryMutex());
            reading->records = connection->SQLSelect(sql, &reading->cancel);
            if (connection->Error() || !reading->records) {
                reading->failed = true;
                reading->error = connection->Error() ? connection->ErrorMessage() : QString();
                reading->records.reset();
            }
        } catch (const RuntimeException &e) {
            reading->failed = true;
            reading->error = e.Message();
        } catch (const std::exception &e) {
            reading->failed = true;
            reading->error = QString::fromUtf8(e.what());
        }
        // The row outlives this call (its destructor waits for the worker),
        // but not necessarily the posted work: a row that is gone by then
        // receives nothing. Posted through MainThread so that the hand-over
        // of the records is visible to the race checker.
        const QPointer<ccDynamicQueryList> row(this);
        MainThread::Post([row, reading] {
            if (!row || reading != row->m_reading)
                return;  // gone, or loaded again since
            if (row->m_worker.joinable())
                row->m_worker.join();
            row->m_reading.reset();
            row->fill(*reading);
        });
    });
}

void ccDynamicQueryList::fill(const Reading &reading)
{
    const DID_UdadezodEro::QueryCondition &c = Condition();
    m_list->setEnabled(true);
    m_list->setPlaceholderText(QString());
    if (reading.failed || !reading.records) {
        // An empty list alone looks like a query that found nothing: the
        // row says that the list could not be read, and why.
        m_optional->setText(QStringLiteral("The list could not be read")
                            + (reading.error.isEmpty() ? QString() : QStringLiteral(": ") + reading.error));
        m_optional->setToolTip(Qt::convertFromPlainText(m_optional->text()));
        m_optional->setVisible(true);
        return;
    }
    const RecordSetRef &records = reading.records;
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
}

bool ccDynamicQueryList::Validate()
{
    SetbError(false);
    if (IsReading()) {
        SetbError(true);
        Refuse(QStringLiteral("The list is still being read."));
        return false;
    }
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
