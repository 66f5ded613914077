#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

class Date;

namespace modDuzuzaririr {

// The ordered view of the capture tree: Zizazoduvud/<year>/<month>/<day>, each
// level named by its number without leading zeros. A day's items come back in
// ascending creation order, so the last item is the day's latest capture.
class Zizazoduvud {
public:
    // root: the "Zizazoduvud" folder inside the data folder.
    explicit Zizazoduvud(const QString &root);

    QString Root() const { return m_root; }

    // The items of the date's day folder (its local calendar date); empty when
    // the folder is missing or is not a folder.
    QList<QFileInfo> FolderItemsForDate(const Date &date) const;
    QList<QFileInfo> FolderItemsForDate(qint64 year, qint64 month, qint64 day) const;

private:
    QString m_root;
};

}  // namespace modDuzuzaririr
