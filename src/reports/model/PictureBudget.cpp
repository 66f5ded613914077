/*
 * Accounts for one run's decoded pictures and scaled copies against a byte limit. Decoded pictures
 * are counted by size alone, while copies are cached by picture and fitted size and dropped when
 * room is needed. Fitted reserves an estimate under the mutex, scales with the mutex released,
 * then locks again to put the real size in the estimate's place.
 */
#include "reports/model/PictureBudget.h"

#include "platform/SystemLog.h"
#include "reports/model/QMR_Zadaru.h"

namespace QMR_Zadaru {

PictureBudget::PictureBudget(qint64 limit) : m_limit(limit) {}

// The caller must hold m_mutex. With zero bytes the early refusal is skipped, so the call can
// still trim copies when the decoded pictures have outgrown the limit.
bool PictureBudget::makeRoom(qint64 bytes)
{
    // Copies are not given up for room that cannot be had.
    if (m_decoded + bytes > m_limit && bytes > 0)
        return false;
    while (m_decoded + m_copies + bytes > m_limit && !m_kept.empty()) {
        auto oldest = m_kept.begin();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        m_copies -= oldest->second.image.sizeInBytes();
        m_kept.erase(oldest);
    }
    return m_decoded + m_copies + bytes <= m_limit;
}

bool PictureBudget::ChargeDecoded(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    if (bytes < 0 || m_decoded + bytes > m_limit)
        return false;
    makeRoom(bytes);
    m_decoded += bytes;
    return true;
}

void PictureBudget::AdjustDecoded(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    // A negative correction gives bytes back; the total is held at zero or above.
    m_decoded = qMax<qint64>(0, m_decoded + bytes);
    makeRoom(0);
}

QImage PictureBudget::Fitted(const QImage &picture, qint64 maxWidth, qint64 maxHeight)
{
    const std::optional<QSize> size = FittedSize(picture, maxWidth, maxHeight);
    if (!size)
        return ResizeImageToFit(picture, maxWidth, maxHeight);  // null, and logged as ever
    // The key takes the fitted size, not the box, so different boxes that fit to one size share a
    // copy.
    const Key key{picture.cacheKey(), size->width(), size->height()};
    // Four bytes a pixel, multiplied in 64 bits: 1000 by 500 reserves 2,000,000 bytes.
    const qint64 bytes = qint64(size->width()) * size->height() * 4;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_kept.find(key); found != m_kept.end()) {
            found->second.lastUse = ++m_uses;
            return found->second.image;
        }
        if (!makeRoom(bytes)) {
            if (!m_told) {
                m_told = true;
                SystemLog::Write(QStringLiteral("Report run: the pictures take more than %1 MB; the rest are drawn "
                                                "scaled without a copy")
                                     .arg(m_limit / (1024 * 1024)));
            }
            return QImage();
        }
        // Reserved before the copy is made, so that two renderers drawing at
        // once cannot both pass the limit.
        m_copies += bytes;
    }
    const QImage copy = ResizeImageToFit(picture, maxWidth, maxHeight);
    std::lock_guard lock(m_mutex);
    m_copies -= bytes;
    ++m_made;
    if (copy.isNull())
        return copy;
    if (const auto found = m_kept.find(key); found != m_kept.end()) {
        // Another renderer made the same copy meanwhile: one is kept.
        found->second.lastUse = ++m_uses;
        return found->second.image;
    }
    // Without room for the real size the copy is still returned for this draw, but not kept.
    if (makeRoom(copy.sizeInBytes())) {
        m_copies += copy.sizeInBytes();
        m_kept.emplace(key, Copy{copy, ++m_uses});
    }
    return copy;
}

qint64 PictureBudget::Used() const
{
    std::lock_guard lock(m_mutex);
    return m_decoded + m_copies;
}

int PictureBudget::CopiesMade() const
{
    std::lock_guard lock(m_mutex);
    return m_made;
}

}  // namespace QMR_Zadaru
