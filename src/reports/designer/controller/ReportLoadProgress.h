#pragma once

#include "platform/JSONItem.h"

#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

// How the opening of a report file is shown and stopped. A file at the
// loader's bounds (10,000 bands, 100,000 items) takes seconds to read and
// build: a progress dialog appears after a short delay, the text is parsed
// on a worker while the dialog stays live, and the bands are built with a
// step each. Cancel stops the opening at the next step; the designer then
// puts back the report it had.
class ReportLoadProgress {
public:
    // Thrown at the step after the user cancelled.
    struct Cancelled {};

    ReportLoadProgress(QWidget *parent, const QString &fileName);
    ~ReportLoadProgress();
    ReportLoadProgress(const ReportLoadProgress &) = delete;
    ReportLoadProgress &operator=(const ReportLoadProgress &) = delete;

    // The definition text parsed off the GUI thread; raises what
    // JSONItem::Parse raises, or Cancelled.
    JSONItemRef Parse(const QString &text);
    // The bands to be built.
    void SetSteps(int count);
    // One band built; raises Cancelled once the user cancelled.
    void Step();

    // Called with the dialog while the text is parsed and at each step, for
    // tests to press its Cancel as a user would.
    static std::function<void(QProgressDialog &)> Watcher;
    // How long an opening runs before the dialog shows.
    static constexpr int ShowAfterMs = 400;

private:
    class Dialog;
    class InputGate;
    void checkCancelled();

    Dialog *m_dialog;
    InputGate *m_gate;
    int m_done = 0;
};
