#include "reports/designer/controller/ReportFileStamp.h"

#include <QCryptographicHash>
#include <QFile>

ReportFileStamp ReportFileStamp::Of(const QByteArray &bytes)
{
    ReportFileStamp stamp;
    stamp.m_size = bytes.size();
    stamp.m_hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return stamp;
}

bool ReportFileStamp::StillMatches(const QString &path) const
{
    if (!IsRecorded())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file of another size is another file; only one of the same size is
    // read to be sure.
    if (file.size() != m_size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return false;
    return hash.result() == m_hash;
}
