#pragma once

#include "platform/RecordSet.h"
#include "reports/params/ccDynamicRow.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QComboBox;
class QLabel;

// The row choosing one record of the author's query: the first column is the
// text shown, the second the value. An optional condition offers "ALL" first,
// which (like no choice) leaves the condition without a value. The query
// comes from a report file and may run for long: it runs on a worker of its
// own while the window stays responsive, and closing the row cancels it.
class ccDynamicQueryList : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicQueryList();
    ~ccDynamicQueryList() override;

    QLabel *lblPrompt() const { return m_prompt; }
    QComboBox *pmList() const { return m_list; }
    QLabel *lblOptional() const { return m_optional; }
    // True from Load until the query's records are in the list (or it failed).
    bool IsReading() const { return m_reading != nullptr; }

    // Starts the query; the list fills when it ends.
    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    void Save() override;
    bool Validate() override;

private:
    // One run of the query, shared by the row and its worker.
    struct Reading {
        std::atomic<bool> cancel{false};
        RecordSetRef records;
        bool failed = false;
        QString error;
    };
    void fill(const Reading &reading);
    // Cancels the query under way, if any, and waits for its worker.
    void stopReading();

    QLabel *m_prompt;
    QComboBox *m_list;
    QLabel *m_optional;
    std::shared_ptr<Reading> m_reading;
    std::thread m_worker;
};
