#include "reports/designer/controller/ReportLoadProgress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <thread>

std::function<void(QProgressDialog &)> ReportLoadProgress::Watcher;

// The opening's dialog. A box that the opening itself raises (a file that
// does not read, a database to look for, a field gone) is the user's to
// answer: the dialog does not come up over it, which would take its input,
// and shows once the box is answered.
class ReportLoadProgress::Dialog : public QProgressDialog {
public:
    explicit Dialog(QWidget *parent)
        : QProgressDialog(parent)
        , m_before(QApplication::activeModalWidget())
    {
    }

    // The box raised in the middle of the opening, if one is up.
    QWidget *BoxUp() const
    {
        QWidget *modal = QApplication::activeModalWidget();
        return modal && modal != this && modal != m_before.data() ? modal : nullptr;
    }

    void ShowIfHeld()
    {
        if (m_held && !BoxUp()) {
            m_held = false;
            show();
        }
    }

    void setVisible(bool visible) override
    {
        m_held = visible && BoxUp();
        if (!m_held)
            QProgressDialog::setVisible(visible);
    }

private:
    // What was modal before the opening began (the opening may start from a
    // dialog): that one waits for the opening, not the other way round.
    QPointer<QWidget> m_before;
    bool m_held = false;
};

// While a report opens, events are handled so that the dialog lives; the
// user's input reaches only the dialog, so nothing else (a second opening,
// an edit, closing the window) can run in the middle of this one, also
// before the dialog shows. A box the opening raises takes the input while
// it is up; being modal, it keeps it from the rest.
class ReportLoadProgress::InputGate : public QObject {
public:
    explicit InputGate(Dialog *dialog)
        : m_dialog(dialog)
    {
        qApp->installEventFilter(this);
    }
    ~InputGate() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_dialog->BoxUp())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::Drop:
            break;
        case QEvent::Close:
            if (!event->spontaneous())
                return false;
            break;
        default:
            return false;
        }
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (widget && (widget == m_dialog || m_dialog->isAncestorOf(widget)))
            return false;
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }

private:
    Dialog *m_dialog;
};

ReportLoadProgress::ReportLoadProgress(QWidget *parent, const QString &fileName)
    : m_dialog(new Dialog(parent))
    , m_gate(new InputGate(m_dialog))
{
    m_dialog->setWindowTitle(QStringLiteral("Opening Report"));
    // The name comes from anywhere: shown as it is, never as markup.
    m_dialog->setLabelText(QStringLiteral("Opening ") + fileName + QStringLiteral("…"));
    m_dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // Modal, so that each step lets the dialog paint and take the Cancel
    // while the rest of the application waits for the report.
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(ShowAfterMs);
    m_dialog->setRange(0, 0);
    m_dialog->setValue(0);
}

ReportLoadProgress::~ReportLoadProgress()
{
    delete m_gate;
    m_dialog->hide();
    // Deleted at once: the opening runs in no event loop of the dialog's.
    delete m_dialog;
}

void ReportLoadProgress::checkCancelled()
{
    m_dialog->ShowIfHeld();
    if (m_dialog->wasCanceled())
        throw Cancelled();
}

JSONItemRef ReportLoadProgress::Parse(const QString &text)
{
    JSONItemRef result;
    std::exception_ptr failure;
    QEventLoop loop;
    // The parse is pure: it touches nothing but its own text and tree. It is
    // always waited for, cancelled or not, so nothing it uses goes first.
    std::thread worker([&] {
        try {
            result = JSONItem::Parse(text);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (Watcher)
        QTimer::singleShot(0, m_dialog, [this] { Watcher(*m_dialog); });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    checkCancelled();
    return result;
}

void ReportLoadProgress::SetSteps(int count)
{
    m_done = 0;
    m_dialog->setRange(0, count > 0 ? count : 1);
    m_dialog->setValue(0);
    checkCancelled();
}

void ReportLoadProgress::Step()
{
    m_dialog->setValue(++m_done);
    if (Watcher)
        Watcher(*m_dialog);
    checkCancelled();
}
