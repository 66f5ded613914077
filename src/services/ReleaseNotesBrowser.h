#pragma once

#include <QTextBrowser>

// Shows release notes fetched over HTTPS. It loads nothing by itself: no
// image, style sheet or page that the notes refer to, local or remote, is
// read; a link the user clicks opens in the desktop's browser when it is a
// web address.
class ReleaseNotesBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit ReleaseNotesBrowser(QWidget *parent = nullptr);

    // HTML when the text looks like it, plain text otherwise.
    void ShowNotes(const QByteArray &content);

    QVariant loadResource(int type, const QUrl &name) override;
    // How many resources were asked for and refused (tests).
    int RefusedResources() const { return m_refused; }

private:
    void OpenLink(const QUrl &link);

    int m_refused = 0;
};
