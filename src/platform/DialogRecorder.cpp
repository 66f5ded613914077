/*
 * Tracks the active recorder in an atomic pointer and guards its records and answers with one
 * mutex. Button and text dialogs share the record list but take answers from separate queues,
 * oldest first.
 */
#include "platform/DialogRecorder.h"

#include <atomic>

namespace {
std::atomic<DialogRecorder *> g_active{nullptr};
}

DialogRecorder::DialogRecorder()
{
    g_active.store(this);
}

DialogRecorder::~DialogRecorder()
{
    DialogRecorder *self = this;
    // Clears the pointer only while it still names this recorder, so one installed later stays
    // active.
    g_active.compare_exchange_strong(self, nullptr);
}

DialogRecorder *DialogRecorder::Active()
{
    return g_active.load();
}

void DialogRecorder::PushAnswer(int button)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(button);
}

void DialogRecorder::PushTextAnswer(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_textAnswers.push_back(text);
}

QList<DialogRecord> DialogRecorder::Records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

int DialogRecorder::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

DialogRecord DialogRecorder::Last() const
{
    std::lock_guard lock(m_mutex);
    return m_records.isEmpty() ? DialogRecord() : m_records.last();
}

void DialogRecorder::WhenAsked(std::function<void(const DialogRecord &)> act)
{
    std::lock_guard lock(m_mutex);
    m_whenAsked = std::move(act);
}

int DialogRecorder::RecordButtonDialog(const DialogRecord &record)
{
    std::function<void(const DialogRecord &)> act;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that it runs unlocked: the mutex is not recursive, and act may call PushAnswer
        // or Records. An answer it pushes can serve this very dialog, whose record is added only
        // afterwards.
        act = m_whenAsked;
    }
    if (act)
        act(record);
    std::lock_guard lock(m_mutex);
    m_records.append(record);
    if (m_answers.empty())
        return 0;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QString DialogRecorder::RecordTextDialog(const DialogRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_records.append(record);
    if (m_textAnswers.empty())
        return QString();
    const QString answer = m_textAnswers.front();
    m_textAnswers.pop_front();
    return answer;
}
