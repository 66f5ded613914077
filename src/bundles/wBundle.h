#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class QToolButton;
class tbBundleThread;

// The small floating window that watches a bundle run on its thread: the
// newest status line, all of them under the disclosure triangle, an
// indeterminate bar, and a countdown that closes the window after the run
// unless the user unticks "Auto close when complete". Cancel (or closing the
// window before the run ends) stops the run.
class wBundle : public QWidget {
    Q_OBJECT
public:
    explicit wBundle(QWidget *parent = nullptr);
    ~wBundle() override;

    // Set by the creator before the first tick.
    std::shared_ptr<tbBundleThread> BundleThread;
    qint64 LastOutLine = -1;
    qint64 countDown = 5;

    // The Preferences window's activity list is kept disabled while a run is
    // under way; the Preferences window installs how (only asked while it is
    // open).
    static std::function<void(bool enabled)> &ActivityListEnabler();
    // Where the next window opens; shared by all of them.
    static int lastLeft;
    static int lastTop;

    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QPushButton *btnCancel = nullptr;
    QToolButton *DisclosureTriangle1 = nullptr;
    QTextEdit *TextArea1 = nullptr;
    QCheckBox *chkAutoClose = nullptr;
    QTimer *tThreadWatcher = nullptr;
    QTimer *tCloseTimer = nullptr;

    void tThreadWatcher_Action();
    void tCloseTimer_Action();
    void DisclosureTriangle1_Action();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Open();
    void Layout();
    void AppendPlain(const QString &line);
    void SetActivityListEnabled(bool enabled);
    bool m_listDisabled = false;
    bool m_anyLine = false;
};
