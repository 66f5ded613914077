#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>

// What a recorded dialog showed.
struct DialogRecord {
    QString kind;         // "MessageDialog", "InputBox", ...
    QString title;
    QString message;
    QString explanation;
    QStringList buttons;  // captions of the visible buttons
    int icon = 0;
    bool onMainThread = false;  // where the dialog would have run
};

// The recording seam of every modal dialog: while one is alive (and
// installed), dialogs are not shown; each is recorded and answered from the
// queued answers (the first button / the empty text when none are queued).
// Requests from workers still travel to the main thread first, so a test
// sees the same thread hand-over as real use. Thread-safe.
class DialogRecorder {
public:
    // Installs itself; the destructor uninstalls it.
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder &) = delete;
    DialogRecorder &operator=(const DialogRecorder &) = delete;

    // The installed recorder, or nullptr.
    static DialogRecorder *Active();

    // Queue answers: a button index (0 action/OK, 1 alternate, 2 cancel) and
    // texts for text dialogs (input boxes).
    void PushAnswer(int button);
    void PushTextAnswer(const QString &text);
    // Runs `act` as each button dialog is recorded, before its answer is
    // taken: what changes while the user reads the box (another program
    // lets go of a file).
    void WhenAsked(std::function<void(const DialogRecord &)> act);

    QList<DialogRecord> Records() const;
    int Count() const;
    DialogRecord Last() const;

    // Used by the dialog classes: note the dialog and take its answer.
    int RecordButtonDialog(const DialogRecord &record);
    QString RecordTextDialog(const DialogRecord &record);

private:
    mutable std::mutex m_mutex;
    QList<DialogRecord> m_records;
    std::deque<int> m_answers;
    std::deque<QString> m_textAnswers;
    std::function<void(const DialogRecord &)> m_whenAsked;
};
