#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class ToolWindowMenu;

// The log window: the engine's application log as read-only text, refreshed every
// ten seconds and on activation, with "Auto scroll" and a "Bottom" button. At most
// one exists; Instance() creates it (shown) when there is none. Closing destroys it.
class tbLog : public QMainWindow {
    Q_OBJECT
public:
    // The single log window, created and opened when none exists.
    static tbLog &Instance();
    // The window when one exists, else null; creates nothing.
    static tbLog *Existing();

    // Shows the window, writes the support notice into the log once per run, and
    // scrolls to the end. Without the notice where the error shown has a known
    // cause the user has been told: a request to send it in would mislead.
    void ShowAndScrollToBottom(bool notice = true);
    void ScrollToBottom();
    void RenderLog();

    // Controls, by their names.
    QPlainTextEdit *txtLog() const { return m_txtLog; }
    QCheckBox *chkAutoScroll() const { return m_chkAutoScroll; }
    QPushButton *btnBottom() const { return m_btnBottom; }
    QTimer *tRefresh() { return &m_tRefresh; }
    ToolWindowMenu *Menu() const { return m_menu; }

    // Whether the notice has been written in this run (tests).
    static bool NoticeShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    tbLog();
    ~tbLog() override;
    void Layout();
    void Open();
    void ScrollTextToEnd();

    ToolWindowMenu *m_menu = nullptr;
    QWidget *m_content = nullptr;
    QPlainTextEdit *m_txtLog = nullptr;
    QCheckBox *m_chkAutoScroll = nullptr;
    QPushButton *m_btnBottom = nullptr;
    QTimer m_tRefresh;
    // The text last handed to the text area, as built from the log: the area
    // gives back carriage returns as line feeds, so it is not compared with.
    QString m_rendered;
    bool m_closed = false;

    static QPointer<tbLog> s_instance;
};
