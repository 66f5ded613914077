#pragma once

#include <QImage>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace QMR_Zadaru {

// What the pictures of one report run may take in memory: the decoded
// pictures of its image fields and the copies the renderers scale them to,
// together. A report of many rows draws one picture in many boxes of one
// size; each draw used to scale a copy of its own, outside any bound, so a
// large picture on every row could take the preview, a PDF or a print past
// all memory. Here one copy per distinct picture and size is kept and shared
// by every draw, and the copies count against the run's budget: the least
// recently drawn go first to make room, and where even then there is none
// the renderer draws the picture scaled on the way, without a copy.
// Shared between the run's worker and the window that shows its pages.
class PictureBudget {
public:
    static constexpr qint64 DefaultLimit = 512LL * 1024 * 1024;

    explicit PictureBudget(qint64 limit = DefaultLimit);
    PictureBudget(const PictureBudget &) = delete;
    PictureBudget &operator=(const PictureBudget &) = delete;

    qint64 Limit() const { return m_limit; }
    // Reserves `bytes` for a decoded picture for as long as the run's pages
    // live; scaled copies make room. False, and nothing reserved, when the
    // decoded pictures would take more than the limit.
    bool ChargeDecoded(qint64 bytes);
    // Corrects a reservation by what the decoded picture really took.
    void AdjustDecoded(qint64 bytes);
    // `picture` fitted to the box as ResizeImageToFit fits it, the same copy
    // for every draw of that picture at that size. Null when the fitted size
    // is refused or when the copy has no room beside the decoded pictures:
    // then draw the picture itself into FittedSize.
    QImage Fitted(const QImage &picture, qint64 maxWidth, qint64 maxHeight);

    // What is charged now: decoded pictures and kept copies.
    qint64 Used() const;
    // How many scaled copies were made in all.
    int CopiesMade() const;

private:
    using Key = std::tuple<qint64, qint64, qint64>;
    struct Copy {
        QImage image;
        quint64 lastUse = 0;
    };
    // Drops the least recently drawn copies until `bytes` more fit.
    bool makeRoom(qint64 bytes);

    const qint64 m_limit;
    mutable std::mutex m_mutex;
    qint64 m_decoded = 0;
    qint64 m_copies = 0;
    quint64 m_uses = 0;
    int m_made = 0;
    bool m_told = false;
    std::map<Key, Copy> m_kept;
};

}  // namespace QMR_Zadaru
