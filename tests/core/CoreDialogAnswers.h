#pragma once

// Answers the core's modal boxes for a test through the platform's recording
// seam: nothing is shown and no test waits on a box.

#include "platform/DialogRecorder.h"

#include <QStringList>

class CoreDialogAnswers {
public:
    // The button the next box is answered with: 0 action (default), 1 alternate, 2 cancel.
    void Answer(int button) { m_recorder.PushAnswer(button); }
    // The messages of the boxes shown so far, in order.
    QStringList Shown() const
    {
        QStringList messages;
        for (const DialogRecord &record : m_recorder.Records())
            messages.append(record.message);
        return messages;
    }
    QList<DialogRecord> Records() const { return m_recorder.Records(); }

private:
    DialogRecorder m_recorder;
};
