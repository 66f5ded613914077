/*
 * Shows fetched notes in a text browser that reads nothing itself: loadResource answers each
 * request with an empty value, and a click comes to OpenLink, which passes on http and https
 * addresses only.
 */
#include "services/ReleaseNotesBrowser.h"

#include "platform/DesktopServices.h"

#include <QTextDocument>
#include <QUrl>

ReleaseNotesBrowser::ReleaseNotesBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // Left on, this would let QTextBrowser navigate to the clicked target itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ReleaseNotesBrowser::OpenLink);
}

void ReleaseNotesBrowser::ShowNotes(const QByteArray &content)
{
    const QString text = QString::fromUtf8(content);
    if (Qt::mightBeRichText(text))
        setHtml(text);
    else
        setPlainText(text);
}

QVariant ReleaseNotesBrowser::loadResource(int, const QUrl &)
{
    ++m_refused;
    return QVariant();
}

void ReleaseNotesBrowser::OpenLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        DesktopServices::OpenWebAddress(link);
}
