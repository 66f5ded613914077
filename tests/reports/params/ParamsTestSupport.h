#pragma once

#include "platform/DialogRecorder.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/params/itrDynamicRows.h"

#include <QWidget>
#include <memory>

namespace ParamsTestSupport {

// The last message box: its message, " / ", its explanation.
inline QString Said(const DialogRecorder &recorder)
{
    return recorder.Last().message + QStringLiteral(" / ") + recorder.Last().explanation;
}

// A run-time condition of a column of `type` (the data-type name), asked the
// `kind` way.
inline DID_UdadezodEro::QueryConditionRef Condition(const QString &kind, const QString &type,
                                                    const QString &label = QStringLiteral("Label"),
                                                    const QString &value = QString())
{
    auto c = std::make_shared<DID_UdadezodEro::QueryCondition>();
    c->Field = QStringLiteral("entries.note");
    c->Type = QStringLiteral("entries|") + type + QStringLiteral("|x");
    c->sInterfaceType = kind;
    c->sUserLabel = label;
    c->Value = value;
    c->bIsRuntime = true;
    return c;
}

// A row of a given height that notes the calls it gets and answers
// Validate as told.
class ProbeRow : public QWidget, public itrDynamicRows {
public:
    ProbeRow(int height, QStringList *log, const QString &name, bool valid = true)
        : m_log(log)
        , m_name(name)
        , m_valid(valid)
    {
        resize(400, height);
    }
    void Load(const DID_UdadezodEro::QueryConditionRef &, const DID_UdadezodEro::DBWrapperRef &) override
    {
        *m_log << m_name + QStringLiteral(" load");
    }
    void Save() override { *m_log << m_name + QStringLiteral(" save"); }
    bool Validate() override
    {
        *m_log << m_name + QStringLiteral(" validate");
        return m_valid;
    }

private:
    QStringList *m_log;
    QString m_name;
    bool m_valid;
};

}  // namespace ParamsTestSupport
