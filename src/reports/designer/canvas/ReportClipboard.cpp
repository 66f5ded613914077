/*
 * Carries report items over the system clipboard as UTF-8 bytes under one custom format name,
 * which writing, testing and reading share.
 */
#include "reports/designer/canvas/ReportClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace DEZ_PrintKit {

void ReportClipboard::Put(const QString &json)
{
    auto *data = new QMimeData;
    data->setData(TypeName(), json.toUtf8());
    // The clipboard takes ownership of the object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool ReportClipboard::HasData()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(TypeName());
}

QString ReportClipboard::Data()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(TypeName()))
        return QString();
    return QString::fromUtf8(data->data(TypeName()));
}

}  // namespace DEZ_PrintKit
