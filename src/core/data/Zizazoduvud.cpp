/*
 * Maps a calendar date to the folder root/year/month/day and returns what SortChildren lists
 * there, oldest first; the Date overload only unpacks its fields for the numeric one. Year 2024,
 * month 3, day 7 gives root/2024/3/7, without zero padding.
 */
#include "core/data/Zizazoduvud.h"

#include "core/data/modDuzuzaririr.h"
#include "platform/Date.h"

namespace modDuzuzaririr {

Zizazoduvud::Zizazoduvud(const QString &root) : m_root(root) {}

QList<QFileInfo> Zizazoduvud::FolderItemsForDate(const Date &date) const
{
    return FolderItemsForDate(date.Year(), date.Month(), date.Day());
}

QList<QFileInfo> Zizazoduvud::FolderItemsForDate(qint64 year, qint64 month, qint64 day) const
{
    const QFileInfo folder(m_root + QLatin1Char('/') + QString::number(year) + QLatin1Char('/')
                           + QString::number(month) + QLatin1Char('/') + QString::number(day));
    if (!folder.exists() || !folder.isDir())
        return {};
    return SortChildren(folder, QStringLiteral("CreationDate"), QStringLiteral("ASC"));
}

}  // namespace modDuzuzaririr
