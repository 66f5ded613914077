#include "browser/screenshots/CaptureList.h"

#include "browser/screenshots/CaptureTime.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
const QRegularExpression &NamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\d+-\\d+-\\d+)_disp-(\\d+)_pos(\\d+)x(\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
// Reads an ASCII number at `at`, moving past it; false when none is there.
// `value` is what IntOfDigits would give for those digits.
template <typename Char>
bool TakeDigits(const Char *name, qsizetype size, qsizetype &at, qint64 &value)
{
    const qsizetype start = at;
    value = 0;
    for (; at < size && name[at] >= '0' && name[at] <= '9'; ++at) {
        if (value <= 2147483647)
            value = value * 10 + (name[at] - '0');
    }
    if (value > 2147483647)
        value = -2147483648LL;
    return at > start;
}

template <typename Char>
bool TakeText(const Char *name, qsizetype size, qsizetype &at, const char *text)
{
    for (; *text; ++text, ++at)
        if (at >= size || name[at] != Char(*text))
            return false;
    return true;
}

// The names the capture timer writes, "h-m-s_disp-N_posXxY.jpg" with ASCII
// digits, read without the pattern (a day of two displays every 10 s is
// 17,280 names, and the pattern was most of the time of opening it). Anything
// else goes to the pattern, which decides as it always did. Works on the
// folder's raw bytes as well as on a decoded name: such a name is ASCII, the
// same in both.
template <typename Char>
bool ParseWrittenName(const Char *name, qsizetype size, CaptureList::File &file)
{
    qsizetype at = 0;
    qint64 hour = 0, minute = 0, second = 0, display = 0, x = 0, y = 0;
    if (!TakeDigits(name, size, at, hour) || !TakeText(name, size, at, "-") || !TakeDigits(name, size, at, minute)
        || !TakeText(name, size, at, "-") || !TakeDigits(name, size, at, second))
        return false;
    const qsizetype timeEnd = at;
    if (!TakeText(name, size, at, "_disp-") || !TakeDigits(name, size, at, display)
        || !TakeText(name, size, at, "_pos") || !TakeDigits(name, size, at, x) || !TakeText(name, size, at, "x")
        || !TakeDigits(name, size, at, y) || size - at != 4 || !TakeText(name, size, at, ".jpg"))
        return false;
    // LeadingInt's reading of a time part: the largest integer at most.
    const auto part = [](qint64 v) { return v < 0 ? 2147483647 : int(v); };
    file.Tagged = true;
    file.TimeStart = 0;
    file.TimeLength = timeEnd;
    file.Hour = part(hour);
    file.Minute = part(minute);
    file.Second = part(second);
    file.Display = display;
    file.Position = {x, y};
    return true;
}

bool IsRegularFile(int dirFd, const dirent *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    // Only file systems that leave the type out of the folder cost a look.
    struct stat info {};
    return ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

qint64 CaptureList::IntOfDigits(const QString &digits)
{
    qint64 value = 0;
    for (QChar c : digits) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
        if (value > 2147483647)
            return -2147483648LL;
    }
    return value;
}

int CaptureList::LeadingInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    qint64 value = 0;
    bool negative = false;
    int i = 0;
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) {
        negative = trimmed[i] == QLatin1Char('-');
        ++i;
    }
    for (; i < trimmed.size() && trimmed[i].isDigit(); ++i) {
        value = value * 10 + trimmed[i].digitValue();
        if (value > 2147483647)
            return negative ? -2147483647 - 1 : 2147483647;
    }
    return int(negative ? -value : value);
}

bool CaptureList::ParseName(const QString &name, File &file, const Logger &log)
{
    if (ParseWrittenName(reinterpret_cast<const char16_t *>(name.utf16()), name.size(), file)) {
        file.Name = name;
        return true;
    }
    if (!name.contains(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        return false;
    // A ".jpg" without a display tag carries no capture time; it cannot be
    // placed on the day, so it is not part of the list.
    if (!name.contains(QStringLiteral("disp-"), Qt::CaseInsensitive))
        return false;
    const QRegularExpressionMatch match = NamePattern().match(name);
    if (!match.hasMatch()) {
        if (log)
            log(QStringLiteral("Incorrect filename format: ") + name);
        return false;
    }
    file.Name = name;
    file.Tagged = true;
    const QString timeText = match.captured(1);
    file.TimeStart = match.capturedStart(1);
    file.TimeLength = timeText.size();
    const QStringList parts = timeText.split(QLatin1Char('-'));
    file.Hour = LeadingInt(parts.value(0));
    file.Minute = LeadingInt(parts.value(1));
    file.Second = LeadingInt(parts.value(2));
    file.Display = IntOfDigits(match.captured(2));
    file.Position = {IntOfDigits(match.captured(3)), IntOfDigits(match.captured(4))};
    return true;
}

namespace {

// One file of the day folder while the day is read: its moment and display as
// two numbers that order as SortByMoment does (each signed part moved into
// the unsigned range), its position, and its name: as the timer writes it, or
// a stretch of the list's name bytes.
struct Listed {
    quint64 HourMinute = 0;
    quint64 SecondDisplay = 0;
    qint32 X = 0;
    qint32 Y = 0;
    quint32 NameStart = 0;
    // A folder's names are at most 255 bytes.
    quint8 NameBytes = 0;
    quint8 TimeStart = 0;
    quint8 TimeBytes = 0;
    ImageSetList::File::Form Form = ImageSetList::File::Stored;

    int Hour() const { return Part(HourMinute >> 32); }
    int Minute() const { return Part(HourMinute); }
    int Second() const { return Part(SecondDisplay >> 32); }
    int Display() const { return Part(SecondDisplay); }
    static quint64 Ordered(qint64 value) { return quint64(value + 0x80000000LL) & 0xffffffffULL; }
    static int Part(quint64 ordered) { return int(qint64(ordered & 0xffffffffULL) - 0x80000000LL); }
};

Listed ListedOf(const CaptureList::File &file)
{
    Listed listed;
    listed.HourMinute = Listed::Ordered(file.Hour) << 32 | Listed::Ordered(file.Minute);
    listed.SecondDisplay = Listed::Ordered(file.Second) << 32 | Listed::Ordered(file.Display);
    listed.X = qint32(file.Position.x);
    listed.Y = qint32(file.Position.y);
    listed.TimeStart = quint8(file.TimeStart);
    listed.TimeBytes = quint8(file.TimeLength);
    return listed;
}

// Whether a name read as the timer's is spelt exactly as the timer writes it
// (and its moment lies within the day, so the moment gives it back).
ImageSetList::File::Form FormOf(const char *name, qsizetype length, const CaptureList::File &file)
{
    if (file.Hour >= 24 || file.Minute >= 60 || file.Second >= 60)
        return ImageSetList::File::Stored;
    const bool zeroSeconds = file.Second == 0 && file.TimeLength >= 2 && name[file.TimeLength - 2] == '0';
    char written[96];
    const qsizetype writtenLength = ImageSetList::WrittenName(written, file.Hour, file.Minute, file.Second,
                                                              zeroSeconds, file.Display, file.Position.x,
                                                              file.Position.y);
    if (writtenLength != length || std::memcmp(written, name, size_t(length)) != 0)
        return ImageSetList::File::Stored;
    return zeroSeconds ? ImageSetList::File::WrittenWithZeroSeconds : ImageSetList::File::Written;
}

}  // namespace

ImageSetList CaptureList::ListDay(const QString &dayFolder, int year, int month, int day, const Logger &log)
{
    ImageSetList list = ImageSetList::WithPlaceholder();
    // A busy day holds tens of thousands of files, and opening it should cost
    // little more than reading the folder: the names the timer writes are
    // read from the folder's own bytes and not kept, nothing is asked of the
    // files themselves (their moments are in their names), and no file gets a
    // text or a container of its own.
    DIR *dir = ::opendir(QFile::encodeName(dayFolder).constData());
    if (!dir)
        return list;
    const int dirFd = ::dirfd(dir);
    std::vector<Listed> files;
    // The folder's size says roughly how many names it holds.
    struct stat folder {};
    if (::fstat(dirFd, &folder) == 0 && folder.st_size > 0)
        files.reserve(size_t(std::min<qint64>(folder.st_size, qint64(1) << 26)) / 40);
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsRegularFile(dirFd, entry))
            continue;
        File file;
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        if (ParseWrittenName(entry->d_name, length, file)) {
            Listed listed = ListedOf(file);
            listed.Form = FormOf(entry->d_name, length, file);
            if (listed.Form == ImageSetList::File::Stored) {
                listed.NameStart = quint32(list.AddName(QByteArrayView(entry->d_name, length)));
                listed.NameBytes = quint8(length);
            }
            files.push_back(listed);
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (!ParseName(name, file, log))
            continue;
        // The decoded name is kept (as the browser opens the file by it), its
        // time text found again among its bytes. A name that decoding made
        // longer than a folder's names can be is no name of the folder.
        const QByteArray utf8 = name.toUtf8();
        if (utf8.size() > 255)
            continue;
        Listed listed = ListedOf(file);
        listed.NameStart = quint32(list.AddName(utf8));
        listed.NameBytes = quint8(utf8.size());
        listed.TimeStart = quint8(QStringView(name).left(file.TimeStart).toUtf8().size());
        listed.TimeBytes = quint8(QStringView(name).mid(file.TimeStart, file.TimeLength).toUtf8().size());
        files.push_back(listed);
    }
    ::closedir(dir);

    // A name, or its time text, as bytes: kept, or written again.
    const auto nameOf = [&list](const Listed &file, char (&buffer)[96]) {
        if (file.Form == ImageSetList::File::Stored)
            return list.NameBytes(file.NameStart, file.NameBytes);
        return QByteArrayView(buffer, ImageSetList::WrittenName(buffer, file.Hour(), file.Minute(), file.Second(),
                                                                file.Form == ImageSetList::File::WrittenWithZeroSeconds,
                                                                file.Display(), file.X, file.Y));
    };
    const auto timeTextOf = [&nameOf](const Listed &file, char (&buffer)[96]) {
        return nameOf(file, buffer).sliced(file.TimeStart, file.TimeBytes);
    };

    // The order of SortByMoment: the name only decides between files of one
    // moment and display, which only names of other forms can be.
    std::sort(files.begin(), files.end(), [&nameOf](const Listed &a, const Listed &b) {
        if (a.HourMinute != b.HourMinute)
            return a.HourMinute < b.HourMinute;
        if (a.SecondDisplay != b.SecondDisplay)
            return a.SecondDisplay < b.SecondDisplay;
        char first[96], second[96];
        return QString::fromUtf8(nameOf(a, first)) < QString::fromUtf8(nameOf(b, second));
    });

    // One moment is the files in a row with the same time text. Texts that
    // read as other numbers differ, and so do the timer's two spellings of
    // second 0; only the others are compared as text.
    const auto startsMoment = [&files, &timeTextOf](size_t i) {
        if (i == 0)
            return true;
        const Listed &a = files[i - 1];
        const Listed &b = files[i];
        if (a.HourMinute != b.HourMinute || a.SecondDisplay >> 32 != b.SecondDisplay >> 32)
            return true;
        if (a.Form != ImageSetList::File::Stored && b.Form != ImageSetList::File::Stored)
            return a.Form != b.Form;
        char first[96], second[96];
        return timeTextOf(a, first) != timeTextOf(b, second);
    };
    size_t moments = 0;
    for (size_t i = 0; i < files.size(); ++i)
        moments += startsMoment(i) ? 1 : 0;
    list.Reserve(moments + 1, files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        const Listed &file = files[i];
        if (startsMoment(i))
            list.AppendSet(ImageSet::At(
                CaptureTime::LocalMoment(year, month, day, file.Hour(), file.Minute(), file.Second())));
        if (file.Form == ImageSetList::File::Stored)
            list.AppendFile(file.NameStart, file.NameBytes, file.Display(), {file.X, file.Y});
        else
            list.AppendWrittenFile(file.Form == ImageSetList::File::WrittenWithZeroSeconds, file.Display(),
                                   {file.X, file.Y});
    }
    list.Squeeze();
    return list;
}

void CaptureList::SortByMoment(QVector<File> &files)
{
    // The name's clock time, not the file's: a copied or restored day folder
    // has every file created at the moment of the copy.
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) {
        if (a.Hour != b.Hour)
            return a.Hour < b.Hour;
        if (a.Minute != b.Minute)
            return a.Minute < b.Minute;
        if (a.Second != b.Second)
            return a.Second < b.Second;
        if (a.Display != b.Display)
            return a.Display < b.Display;
        if (a.Name != b.Name)
            return a.Name < b.Name;
        return a.CreatedMs < b.CreatedMs;
    });
}

ImageSetList CaptureList::Group(const QVector<File> &files, int year, int month, int day)
{
    ImageSetList list = ImageSetList::WithPlaceholder();
    const File *previous = nullptr;
    for (const File &file : files) {
        // A file without a display tag neither joins nor splits a moment.
        if (!file.Tagged)
            continue;
        if (!previous || file.TimeText() != previous->TimeText())
            list.AppendSet(ImageSet::At(
                CaptureTime::LocalMoment(year, month, day, file.Hour, file.Minute, file.Second)));
        list.AppendFile(QStringView(file.Name), file.Display, file.Position);
        previous = &file;
    }
    list.Squeeze();
    return list;
}
