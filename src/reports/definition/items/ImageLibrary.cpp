/*
 * Stores report pictures as PNG files under plain names and hands them back decoded. A look-up
 * turns the name into a path, takes a stamp of the file and asks one process-wide cache, which
 * answers only if its stamp is equal; otherwise the file is decoded and usually cached. Storing
 * goes through a name check, a question if the file exists, and a write that replaces the file in
 * one step. Storing never touches the cache, since the changed stamp makes the next look-up
 * discard the old picture.
 */
#include "reports/definition/items/ImageLibrary.h"

#include "platform/RuntimeException.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <sys/stat.h>

#include <list>
#include <mutex>
#include <unordered_map>

namespace DEZ_PrintKit {

namespace {

// Identity and state of a file at one moment. Inode and device catch a file renamed into place
// even when its size and time match the old one.
struct FileStamp {
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp &) const = default;
};

struct CacheEntry {
    QString path;
    FileStamp stamp;
    QImage picture;
    qint64 bytes = 0;
};

// Least recently used cache bounded by decoded bytes. The list holds the order, the index finds an
// entry by path, and `m_total` is the sum of the entries' `bytes`; the three change together under
// the mutex.
class PictureCache {
public:
    std::optional<QImage> find(const QString &path, const FileStamp &stamp)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(path);
        if (it == m_index.end())
            return std::nullopt;
        if (!(it->second->stamp == stamp)) {
            drop(it->second);
            return std::nullopt;
        }
        // Splicing moves the node without invalidating iterators, so the index needs no update.
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        // The copy shares its pixels by reference count, so it stays valid after the entry is
        // evicted.
        return m_entries.front().picture;
    }

    void store(const QString &path, const FileStamp &stamp, const QImage &picture)
    {
        const qint64 bytes = picture.sizeInBytes();
        std::lock_guard lock(m_mutex);
        // The old entry goes before the size test, so a picture too large to cache still displaces
        // the outdated one.
        if (const auto it = m_index.find(path); it != m_index.end())
            drop(it->second);
        if (bytes > m_limit)
            return;
        m_entries.push_front({path, stamp, picture, bytes});
        m_index[path] = m_entries.begin();
        m_total += bytes;
        // The new entry is at the front and no larger than the limit, so it survives. At 64 MiB
        // (67,108,864 bytes), a 4000 x 4000 picture of 4 bytes per pixel takes 64,000,000; a
        // second one pushes the first out.
        while (m_total > m_limit && !m_entries.empty())
            drop(std::prev(m_entries.end()));
    }

    void setLimit(qint64 bytes)
    {
        std::lock_guard lock(m_mutex);
        m_limit = bytes;
        while (m_total > m_limit && !m_entries.empty())
            drop(std::prev(m_entries.end()));
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_index.clear();
        m_total = 0;
    }

private:
    // The caller must hold the mutex, which is not recursive. The index entry goes first because
    // its key is read from the list node that the last step destroys.
    void drop(std::list<CacheEntry>::iterator it)
    {
        m_total -= it->bytes;
        m_index.erase(it->path);
        m_entries.erase(it);
    }

    std::mutex m_mutex;
    std::list<CacheEntry> m_entries;  // most recently used first
    std::unordered_map<QString, std::list<CacheEntry>::iterator> m_index;
    qint64 m_total = 0;
    qint64 m_limit = 64 * 1024 * 1024;
};

// Built on first use; the language guarantees that two threads arriving together still get one
// instance.
PictureCache &cache()
{
    static PictureCache instance;
    return instance;
}

// Follows symbolic links. A missing file, a directory or anything else that is not a regular file
// gives nullopt.
std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp stamp;
    // Widened to 64 bits before multiplying, so the seconds cannot overflow a narrower type.
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = qint64(st.st_size);
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    return stamp;
}

// The name must have passed IsValidName: QDir::filePath returns an absolute name unchanged,
// ignoring the folder. A name of ".." is harmless, as it becomes the file "...png".
QString libraryFile(const QString &name)
{
    return QDir(PreferencesModule::AppImageDirectory()).filePath(name + QStringLiteral(".png"));
}

}  // namespace

bool ImageLibrary::IsValidName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The cache lock is not held while decoding, so two threads may decode the same file at once; the
// later store then simply replaces the earlier entry.
QImage ImageLibrary::ResolveImage(const QString &name)
{
    if (name.trimmed().isEmpty() || !IsValidName(name))
        return QImage();
    try {
        const QString path = libraryFile(name);
        // Taken before reading, so that it can be compared with the state afterwards. A file
        // deleted in the meantime gives nullopt, which differs too.
        const std::optional<FileStamp> before = stampOf(path);
        if (!before)
            return QImage();
        if (std::optional<QImage> hit = cache().find(path, *before))
            return *hit;
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QImage picture = reader.read();
        if (picture.isNull())
            return QImage();
        // Only a file that did not change while it was read is kept.
        if (stampOf(path) == before)
            cache().store(path, *before, picture);
        return picture;
    } catch (const RuntimeException &) {
        return QImage();
    }
}

// "logo.final.png" gives "png", while ".png" and "scan.v 2" give nothing.
QString ImageLibrary::NameExtension(const QString &fileName)
{
    const QStringList parts = fileName.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.first().isEmpty())
        return QString();
    const QString extension = parts.last();
    return extension.contains(QLatin1Char(' ')) ? QString() : extension;
}

bool ImageLibrary::confirmReplace(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    const int answer = modGlobals::Alert(modGlobals::Question, mStrings::Replace_Existing_Image(QString()),
                                         mStrings::An_image_with_that_name(QString()), mStrings::Replace(QString()),
                                         mStrings::Cancel(QString()), QString());
    // Every answer but 2 lets the write go ahead.
    return answer != 2;
}

// Encodes into memory first, so an encoding failure leaves the disk untouched.
void ImageLibrary::writePicture(const QString &path, const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        throw IOException(QStringLiteral("The picture could not be encoded for %1").arg(path));
    // Written beside and renamed into place: a failed write keeps the old
    // picture instead of deleting it first. Unbuffered, because an error in
    // the buffered flush at commit time goes unnoticed and a cut file would
    // take the old one's place.
    QSaveFile file(path);
    // A short write counts as a failure too, hence the comparison with the full size.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(png) == png.size();
    if (!written || !file.commit()) {
        // Read before cancelWriting, which puts its own message in place of the real cause.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw IOException(QStringLiteral("The picture could not be stored in %1: %2").arg(path, reason));
    }
}

QString ImageLibrary::StoreImage(const QString &file, const QImage &picture)
{
    if (file.isEmpty() || picture.isNull())
        return QString();
    // The file supplies only the name and must exist; the pixels come from `picture`.
    const QFileInfo info(file);
    if (!info.exists())
        return QString();
    QString name = info.fileName();
    const QString extension = NameExtension(name);
    // The extra one is the dot: "logo.final.png" loses 4 characters and becomes "logo.final".
    if (!extension.isEmpty())
        name.chop(extension.size() + 1);
    if (name.isEmpty() || !IsValidName(name))
        return QString();
    const QString path = libraryFile(name);
    if (!confirmReplace(path))
        return QString();
    writePicture(path, picture);
    return name;
}

// The file is decoded before the name is asked for, so an unreadable picture ends without a
// prompt. A missing callback counts as a cancelled dialog. An IOException from the write reaches
// the caller.
void ImageLibrary::StoreImage(const std::function<QString()> &chooseFile,
                              const std::function<std::optional<QString>()> &askName)
{
    const QString file = chooseFile ? chooseFile() : QString();
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    const std::optional<QString> name = askName ? askName() : std::nullopt;
    if (!name || name->isEmpty())
        return;
    if (!IsValidName(*name)) {
        modGlobals::MessageBox(mStrings::Invalid_Image_Name(QString()), mStrings::Image_names_cannot_contain(QString()));
        return;
    }
    const QString path = libraryFile(*name);
    if (!confirmReplace(path))
        return;
    writePicture(path, picture);
}

// A lower limit evicts at once, oldest use first, without waiting for the next store.
void ImageLibrary::SetCacheLimit(qint64 bytes) { cache().setLimit(bytes); }
// Empties the cache but leaves its limit as set.
void ImageLibrary::ClearCache() { cache().clear(); }

}  // namespace DEZ_PrintKit
