#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The one general-purpose modal dialog that asks the user for a line of text,
// optionally with a choice from a pop-up list. A single shared instance is
// hidden, never closed, between uses, so its size carries over: the width
// changes only when a parent is given and the height only ever grows.
class InputBox : public QDialog {
    Q_OBJECT

public:
    // The shared dialog, created from its design on first use. Main thread only.
    static InputBox &Instance();

    // Test seam: when set, ShowDialog hands the configured, shown dialog to the
    // responder instead of running it modally; the responder answers it (edits
    // the field, picks a row, presses a button). Pass nullptr to remove it.
    using Responder = std::function<void(InputBox &)>;
    static void SetResponder(Responder responder);

    // Asks and waits; the typed text, "" on Cancel, or the chosen row's text +
    // "|" + the typed text while the list is shown. Callable from any thread:
    // from a worker the dialog runs on the main thread while the worker waits.
    // listItems: std::nullopt for no list. parent may be nullptr.
    // While a DialogRecorder is installed (and no responder), nothing is shown:
    // the recorder notes kind "InputBox", the title as shown, the prompt as
    // message, the default text as explanation and the two button captions,
    // and its queued text answer is the result.
    static QString ShowDialog(const QString &prompt, const QString &title, const QString &defaultText,
                              qint64 x, qint64 y, const QString &fontName, qint64 fontSize,
                              QWidget *parent, const QString &okCaption,
                              const std::optional<QStringList> &listItems,
                              const QString &listLabel, const QString &valueLabel);
    static QString ShowDialog2(const QString &prompt, QWidget *parent);
    static QString ShowDialog5(const QString &prompt, const QString &title, const QString &defaultText,
                               QWidget *parent, const QString &okCaption);
    static QString ShowDialog6(const QString &prompt, const QString &title, const QString &defaultText,
                               qint64 x, qint64 y, QWidget *parent);
    static QString ShowDialog8(const QString &prompt, const QString &title, const QString &defaultText,
                               QWidget *parent, const QString &okCaption,
                               const std::optional<QStringList> &listItems,
                               const QString &listLabel, const QString &valueLabel);

    // The fallback font of the prompt and the field.
    static QString GetDefaultFont();
    // The application's version text, the title when none is given.
    static QString PackageInfo();

    QLineEdit *txtValue() const { return m_txtValue; }
    QPushButton *cmdOK() const { return m_cmdOK; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QLabel *lblPrompt() const { return m_lblPrompt; }
    QLabel *lblListLabel() const { return m_lblListLabel; }
    QLabel *lblValueLabel() const { return m_lblValueLabel; }
    QComboBox *popList() const { return m_popList; }

    // True when the dialog was last dismissed with Cancel.
    bool Canceled() const { return m_Canceled; }

    void txtValue_GotFocus();
    void cmdOK_Action();
    void cmdCancel_Action();

    // Escape and the window manager's close both mean Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    InputBox();

    struct Anchored {
        QWidget *control;
        bool left, top, right, bottom;
    };

    void Layout();
    void CreateControls();
    void _CreateControls0();
    // Resizes the window, keeping every control at its distances from the
    // edges it is anchored to, measured from its current place.
    void ResizeAnchored(int width, int height);
    // Places a label and its field on one line so the label's text is whole.
    void PlaceLabelled(QLabel *label, QWidget *field);
    QString Run(const QString &prompt, const QString &title, const QString &defaultText,
                qint64 x, qint64 y, const QString &fontName, qint64 fontSize, QWidget *parent,
                const QString &okCaption, const std::optional<QStringList> &listItems,
                const QString &listLabel, const QString &valueLabel);

    bool m_Canceled = false;
    QLineEdit *m_txtValue = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QLabel *m_lblPrompt = nullptr;
    QLabel *m_lblListLabel = nullptr;
    QLabel *m_lblValueLabel = nullptr;
    QComboBox *m_popList = nullptr;
    std::vector<Anchored> m_anchors;
};
