#pragma once

#include <QMainWindow>
#include <QPointer>

class QGroupBox;
class QLabel;
class QTextEdit;
class MainMenuBar;

// The About window: the product banner, the version and build number, the legal
// notice. 610 × 371 content, fixed size, centred on the main screen when it
// opens. At most one exists; closing destroys it.
class tbAbout : public QMainWindow {
    Q_OBJECT
public:
    // The single About window, created (and opened) when none exists.
    static tbAbout &Instance();
    static tbAbout *Existing();

    // "1.0.0        (build 1)": the version, eight blanks, the build number.
    static QString VersionText(const QString &shortVersion, qint64 build);
    // Left and top that centre a window of the given size on a screen of the given
    // size, truncated toward zero.
    static QPoint CentredPosition(const QSize &screen, const QSize &window);

    QLabel *ImageWell1() const { return m_imageWell; }
    QGroupBox *GroupBox1() const { return m_groupBox; }
    QLabel *Label4() const { return m_label4; }
    QLabel *lblVersion() const { return m_lblVersion; }
    QTextEdit *TextArea1() const { return m_textArea; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    tbAbout();
    void Open();

    MainMenuBar *m_menu = nullptr;
    QLabel *m_imageWell = nullptr;
    QGroupBox *m_groupBox = nullptr;
    QLabel *m_label4 = nullptr;
    QLabel *m_lblVersion = nullptr;
    QTextEdit *m_textArea = nullptr;
    bool m_closed = false;

    static QPointer<tbAbout> s_instance;
};
