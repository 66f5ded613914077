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

QVector<CaptureList::File> CaptureList::ListFolder(const QString &dayFolder, const Logger &log)
{
    QVector<File> files;
    // A busy day holds tens of thousands of files, and opening it should cost
    // little more than reading the folder: the names the timer writes are
    // read from the folder's own bytes, and nothing is asked of the files
    // themselves (their moments are in their names).
    DIR *dir = ::opendir(QFile::encodeName(dayFolder).constData());
    if (!dir)
        return files;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsRegularFile(dirFd, entry))
            continue;
        File file;
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        if (ParseWrittenName(entry->d_name, length, file))
            file.Name = QString::fromLatin1(entry->d_name, length);
        else if (!ParseName(QFile::decodeName(entry->d_name), file, log))
            continue;
        files.append(std::move(file));
    }
    ::closedir(dir);
    SortByMoment(files);
    return files;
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
    // The list lives as long as the browser shows the day, the files only
    // while it is built. Each moment's containers get their final size at
    // once and the names are copies of their own: the list's blocks then lie
    // together, apart from the files' names and time texts, so once the files
    // have gone their heap pages are wholly free, and whatever is allocated
    // while the window is open does not settle in holes between the list's
    // blocks, where it would keep those pages after the window has gone.
    size_t moments = 0;
    const File *previous = nullptr;
    for (const File &file : files) {
        if (!file.Tagged)
            continue;
        if (!previous || file.TimeText() != previous->TimeText())
            ++moments;
        previous = &file;
    }
    ImageSetList list(1);
    list.reserve(moments + 1);
    for (qsizetype i = 0; i < files.size();) {
        if (!files[i].Tagged) {
            ++i;
            continue;
        }
        const File &first = files[i];
        qsizetype end = i + 1;
        qsizetype tagged = 1;
        for (; end < files.size(); ++end) {
            if (!files[end].Tagged)
                continue;
            if (files[end].TimeText() != first.TimeText())
                break;
            ++tagged;
        }
        ImageSet set;
        set.Time = CaptureTime::LocalMoment(year, month, day, first.Hour, first.Minute, first.Second);
        set.Seconds = CaptureTime::Seconds(*set.Time);
        set.Minute = CaptureTime::MinuteOfSeconds(set.Seconds);
        set.Images.reserve(tagged);
        set.Displays.reserve(tagged);
        set.Positions.reserve(tagged);
        for (; i < end; ++i) {
            const File &file = files[i];
            if (!file.Tagged)
                continue;
            set.Images.append(QString(file.Name.constData(), file.Name.size()));
            set.Displays.append(file.Display);
            set.Positions.append(file.Position);
        }
        list.push_back(std::move(set));
    }
    return list;
}
