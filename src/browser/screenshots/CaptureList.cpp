#include "browser/screenshots/CaptureList.h"

#include "browser/screenshots/CaptureTime.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Where a name's clock time lies in its day: parts beyond their ranges roll
// into the next, as the moment made of them does, so the order of the day is
// the order of its moments also for a name the timer never writes ("9-70-0"
// is 10:10).
qint64 SecondOfDay(int hour, int minute, int second)
{
    return qint64(hour) * 3600 + qint64(minute) * 60 + qint64(second);
}

const QRegularExpression &NamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\d+-\\d+-\\d+)_disp-(\\d+)_pos(\\d+)x(\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
// Reads an ASCII number at `at`, moving past it; false when none is there.
// `value` is what IntOfDigits would give for those digits; `plain` is cleared
// unless they are the number as the timer writes it (no leading zero, no
// overflow).
template <typename Char>
bool TakeDigits(const Char *name, qsizetype size, qsizetype &at, qint64 &value, bool &plain)
{
    const qsizetype start = at;
    value = 0;
    for (; at < size && name[at] >= '0' && name[at] <= '9'; ++at) {
        if (value <= 2147483647)
            value = value * 10 + (name[at] - '0');
    }
    if (value > 2147483647)
        value = -2147483648LL;
    if ((at - start > 1 && name[start] == '0') || value < 0)
        plain = false;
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
//
// `form`, where asked for, says whether the name is spelt exactly as the
// timer writes it for its numbers (second 0 as "0" or as "00"), with its
// moment within a day, so that the moment gives it back.
template <typename Char>
bool ParseWrittenName(const Char *name, qsizetype size, CaptureList::File &file, ImageSetList::Form *form = nullptr)
{
    qsizetype at = 0;
    qint64 hour = 0, minute = 0, second = 0, display = 0, x = 0, y = 0;
    bool plain = true;
    if (!TakeDigits(name, size, at, hour, plain) || !TakeText(name, size, at, "-")
        || !TakeDigits(name, size, at, minute, plain) || !TakeText(name, size, at, "-"))
        return false;
    const qsizetype secondStart = at;
    bool plainSecond = true;
    if (!TakeDigits(name, size, at, second, plainSecond))
        return false;
    const qsizetype timeEnd = at;
    const bool zeroSeconds = timeEnd - secondStart == 2 && second == 0;
    if (!TakeText(name, size, at, "_disp-") || !TakeDigits(name, size, at, display, plain)
        || !TakeText(name, size, at, "_pos") || !TakeDigits(name, size, at, x, plain)
        || !TakeText(name, size, at, "x") || !TakeDigits(name, size, at, y, plain) || size - at != 4
        || !TakeText(name, size, at, ".jpg"))
        return false;
    if (form) {
        const bool withinDay = hour < 24 && minute < 60 && second < 60;
        *form = !plain || !withinDay || !(plainSecond || zeroSeconds) ? ImageSetList::Stored
            : zeroSeconds                                              ? ImageSetList::WrittenWithZeroSeconds
                                                                       : ImageSetList::Written;
    }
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

bool IsRegularFile(int dirFd, const dirent64 *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    // Only file systems that leave the type out of the folder cost a look.
    struct stat info {};
    return ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// A name exactly as the timer writes it, for a moment within the day and a
// display a file number holds: most names of a day. It is read in one pass
// over the folder's NUL-terminated bytes; any other name goes the general
// way, which reads these the same.
struct UsualName {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    bool ZeroSeconds = false;
    qint64 Display = 0;
    ImageSet::Point Position;
};

Q_ALWAYS_INLINE bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number as the timer writes it: no leading zero, at most `most`.
Q_ALWAYS_INLINE bool TakePlainNumber(const char *&at, quint64 most, quint64 &value)
{
    if (!IsDigit(*at))
        return false;
    value = quint64(*at++ - '0');
    if (value == 0)
        return !IsDigit(*at);
    while (IsDigit(*at)) {
        value = value * 10 + quint64(*at++ - '0');
        if (value > most)
            return false;
    }
    return true;
}

Q_ALWAYS_INLINE bool TakeLiteral(const char *&at, const char *text)
{
    for (; *text; ++text, ++at)
        if (*at != *text)
            return false;
    return true;
}

bool ReadUsualName(const char *name, UsualName &usual)
{
    const char *at = name;
    quint64 hour = 0, minute = 0, second = 0, display = 0, x = 0, y = 0;
    if (!TakePlainNumber(at, 23, hour) || !TakeLiteral(at, "-") || !TakePlainNumber(at, 59, minute)
        || !TakeLiteral(at, "-"))
        return false;
    usual.ZeroSeconds = at[0] == '0' && at[1] == '0' && !IsDigit(at[2]);
    if (usual.ZeroSeconds)
        at += 2;
    else if (!TakePlainNumber(at, 59, second))
        return false;
    if (!TakeLiteral(at, "_disp-") || !TakePlainNumber(at, ImageSetList::kWrittenDisplays - 1, display)
        || !TakeLiteral(at, "_pos") || !TakePlainNumber(at, 2147483647, x) || !TakeLiteral(at, "x")
        || !TakePlainNumber(at, 2147483647, y) || !TakeLiteral(at, ".jpg") || *at)
        return false;
    usual.Hour = int(hour);
    usual.Minute = int(minute);
    usual.Second = int(second);
    usual.Display = qint64(display);
    usual.Position = {qint64(x), qint64(y)};
    return true;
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
    ImageSetList::Form Form = ImageSetList::Stored;

    int Hour() const { return Part(HourMinute >> 32); }
    int Minute() const { return Part(HourMinute); }
    int Second() const { return Part(SecondDisplay >> 32); }
    int Display() const { return Part(SecondDisplay); }
    qint64 Moment() const { return SecondOfDay(Hour(), Minute(), Second()); }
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

}  // namespace

namespace {

// The usual file of a day: a name as the timer writes it, a moment within the
// day, a display below 32,768 and a position among the few the day's displays
// had. Such a file is one number from the moment it is read, the one the list
// keeps of it (ImageSetList::WrittenFile), and it orders as SortByMoment
// orders the files; names of one moment and display that differ only in the
// position are put in name order afterwards. A day of only such files is
// ordered where it was read and becomes the list's block of files as it is.
class PackedFiles {
public:
    using FileNumber = ImageSetList::FileNumber;
    static constexpr int kMostPositions = int(ImageSetList::kMostPositions);

    // False when the file is not a usual one (it is then listed as a record).
    bool Add(const CaptureList::File &file, ImageSetList::Form form)
    {
        if (form == ImageSetList::Stored || file.Display < 0 || file.Display >= ImageSetList::kWrittenDisplays)
            return false;
        return Add({file.Hour, file.Minute, file.Second, form == ImageSetList::WrittenWithZeroSeconds, file.Display,
                    file.Position});
    }
    bool Add(const UsualName &file)
    {
        int position = 0;
        while (position < int(m_positions.size()) && !(m_positions[size_t(position)] == file.Position))
            ++position;
        if (position == int(m_positions.size())) {
            if (m_positions.size() >= kMostPositions)
                return false;
            m_positions.push_back(file.Position);
        }
        m_files.push_back(ImageSetList::WrittenFile(file.Hour, file.Minute, file.Second, file.ZeroSeconds,
                                                    file.Display, position));
        ++m_perMinute[size_t(file.Hour * 60 + file.Minute)];
        return true;
    }

    void Reserve(size_t count) { m_files.reserve_populated(count); }
    size_t size() const { return m_files.size(); }

    void Sort()
    {
        // Each file is moved into its minute's stretch where it lies (the
        // minutes were counted while reading): a second block would cost
        // more in fresh memory than the ordering itself. A minute then holds
        // the files of a few moments, put in order among themselves.
        std::array<quint32, kMinutes> end {};
        quint32 sum = 0;
        for (size_t m = 0; m < kMinutes; ++m) {
            const quint32 count = m_perMinute[m];
            m_perMinute[m] = sum;
            sum += count;
            end[m] = sum;
        }
        std::array<quint32, kMinutes> &next = m_perMinute;
        FileNumber *files = m_files.data();
        for (size_t m = 0; m < kMinutes; ++m) {
            while (next[m] < end[m]) {
                const size_t home = MinuteOfDay(files[next[m]]);
                if (home == m)
                    ++next[m];
                else
                    std::swap(files[next[m]], files[next[home]++]);
            }
        }
        quint32 first = 0;
        for (size_t m = 0; m < kMinutes; ++m) {
            SortStretch(files + first, files + end[m]);
            first = end[m];
        }
        // Equal but for the position: name order, which the position's
        // digits decide as text.
        for (size_t i = 0; i < m_files.size();) {
            size_t stop = i + 1;
            while (stop < m_files.size() && files[stop] >> 4 == files[i] >> 4)
                ++stop;
            if (stop - i > 1)
                std::sort(files + i, files + stop, [this](FileNumber a, FileNumber b) {
                    char first[96], second[96];
                    return QLatin1StringView(first, Name(a, first)) < QLatin1StringView(second, Name(b, second));
                });
            i = stop;
        }
    }

    Listed At(size_t index) const
    {
        const FileNumber key = m_files[index];
        Listed listed;
        listed.HourMinute = Listed::Ordered(ImageSetList::HourOf(key)) << 32
            | Listed::Ordered(ImageSetList::MinuteOf(key));
        listed.SecondDisplay = Listed::Ordered(ImageSetList::SecondOf(key)) << 32
            | Listed::Ordered(ImageSetList::DisplayOf(key));
        const ImageSet::Point &position = m_positions[size_t(ImageSetList::PositionIndexOf(key))];
        listed.X = qint32(position.x);
        listed.Y = qint32(position.y);
        listed.Form = ImageSetList::ZeroSecondsOf(key) ? ImageSetList::WrittenWithZeroSeconds : ImageSetList::Written;
        // "h-m-s": the parts are below 100.
        const auto digits = [](int part) { return part < 10 ? 1 : 2; };
        listed.TimeStart = 0;
        listed.TimeBytes = quint8(digits(listed.Hour()) + 1 + digits(listed.Minute()) + 1
                                  + (ImageSetList::ZeroSecondsOf(key) ? 2 : digits(listed.Second())));
        return listed;
    }

    // The list of a day whose files are all usual ones, after Sort.
    ImageSetList TakeList(qint64 dayStart)
    {
        return ImageSetList::OfWrittenFiles(dayStart, std::move(m_files), std::move(m_positions));
    }

private:
    static constexpr size_t kMinutes = 24 * 60;
    static size_t MinuteOfDay(FileNumber key) { return size_t(ImageSetList::MinuteOfDayOf(key)); }
    // A minute's files: a handful as a rule, spread over its seconds; any
    // number in a folder put together by hand.
    static void SortStretch(FileNumber *first, FileNumber *last)
    {
        constexpr qsizetype kFew = 64;
        const qsizetype count = last - first;
        if (count < 2)
            return;
        if (count > kFew) {
            std::sort(first, last);
            return;
        }
        // By second first, then the few files of each second (its displays)
        // in order among themselves: no guessing which way a comparison of
        // files in no order at all goes.
        quint8 start[61] = {};
        for (const FileNumber *at = first; at < last; ++at)
            ++start[ImageSetList::SecondOf(*at) + 1];
        for (int second = 1; second < 61; ++second)
            start[second] = quint8(start[second] + start[second - 1]);
        FileNumber sorted[kFew];
        for (const FileNumber *at = first; at < last; ++at)
            sorted[start[ImageSetList::SecondOf(*at)]++] = *at;
        for (qsizetype i = 1; i < count; ++i) {
            const FileNumber key = sorted[i];
            qsizetype hole = i;
            for (; hole > 0 && sorted[hole - 1] > key; --hole)
                sorted[hole] = sorted[hole - 1];
            sorted[hole] = key;
        }
        std::memcpy(first, sorted, size_t(count) * sizeof(FileNumber));
    }

    qsizetype Name(FileNumber key, char (&name)[96]) const
    {
        const ImageSet::Point &position = m_positions[size_t(ImageSetList::PositionIndexOf(key))];
        return ImageSetList::WrittenName(name, ImageSetList::HourOf(key), ImageSetList::MinuteOf(key),
                                         ImageSetList::SecondOf(key), ImageSetList::ZeroSecondsOf(key),
                                         ImageSetList::DisplayOf(key), position.x, position.y);
    }

    TrivialBlock<FileNumber> m_files;
    std::vector<ImageSet::Point> m_positions;
    // Files per minute of the day while reading.
    std::array<quint32, kMinutes> m_perMinute {};
};

}  // namespace

ImageSetList CaptureList::ListDay(const QString &dayFolder, int year, int month, int day, const Logger &log)
{
    ImageSetList list = ImageSetList::WithPlaceholder();
    // A busy day holds tens of thousands of files, and opening it should cost
    // little more than reading the folder. Fresh memory costs more than the
    // reading does: the names the timer writes are read from the folder's own
    // bytes and not kept, a usual file is one number until the list is built,
    // nothing is asked of the files themselves (their moments are in their
    // names), and no file gets a text or a container of its own.
    const int dirFd = ::open(QFile::encodeName(dayFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return list;
    PackedFiles usual;
    std::vector<Listed> files;
    // The folder's size says roughly how many names it holds.
    struct stat folder {};
    if (::fstat(dirFd, &folder) == 0 && folder.st_size > 0)
        usual.Reserve(size_t(std::min<qint64>(folder.st_size, qint64(1) << 26)) / 40);
    const auto take = [&](const dirent64 *entry) {
        if (!IsRegularFile(dirFd, entry))
            return;
        UsualName usualName;
        if (ReadUsualName(entry->d_name, usualName) && usual.Add(usualName))
            return;
        File file;
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        ImageSetList::Form form = ImageSetList::Stored;
        if (ParseWrittenName(entry->d_name, length, file, &form)) {
            if (usual.Add(file, form))
                return;
            Listed listed = ListedOf(file);
            listed.Form = form;
            if (listed.Form == ImageSetList::Stored) {
                listed.NameStart = quint32(list.AddName(QByteArrayView(entry->d_name, length)));
                listed.NameBytes = quint8(length);
            }
            files.push_back(listed);
            return;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (!ParseName(name, file, log))
            return;
        // The decoded name is kept (as the browser opens the file by it), its
        // time text found again among its bytes. A name that decoding made
        // longer than a folder's names can be is no name of the folder.
        const QByteArray utf8 = name.toUtf8();
        if (utf8.size() > 255)
            return;
        Listed listed = ListedOf(file);
        listed.NameStart = quint32(list.AddName(utf8));
        listed.NameBytes = quint8(utf8.size());
        listed.TimeStart = quint8(QStringView(name).left(file.TimeStart).toUtf8().size());
        listed.TimeBytes = quint8(QStringView(name).mid(file.TimeStart, file.TimeLength).toUtf8().size());
        files.push_back(listed);
    };
    // The folder's entries straight from the system, a buffer at a time.
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            take(entry);
        }
    }
    ::close(dirFd);
    // A name, or its time text, as bytes: kept, or written again.
    const auto nameOf = [&list](const Listed &file, char (&buffer)[96]) {
        if (file.Form == ImageSetList::Stored)
            return list.NameBytes(file.NameStart, file.NameBytes);
        return QByteArrayView(buffer, ImageSetList::WrittenName(buffer, file.Hour(), file.Minute(), file.Second(),
                                                                file.Form == ImageSetList::WrittenWithZeroSeconds,
                                                                file.Display(), file.X, file.Y));
    };
    const auto timeTextOf = [&nameOf](const Listed &file, char (&buffer)[96]) {
        return nameOf(file, buffer).sliced(file.TimeStart, file.TimeBytes);
    };

    // The order of SortByMoment: the name only decides between files of one
    // moment and display.
    const auto before = [&nameOf](const Listed &a, const Listed &b) {
        if (a.Moment() != b.Moment())
            return a.Moment() < b.Moment();
        if (a.HourMinute != b.HourMinute)
            return a.HourMinute < b.HourMinute;
        if (a.SecondDisplay != b.SecondDisplay)
            return a.SecondDisplay < b.SecondDisplay;
        char first[96], second[96];
        return QString::fromUtf8(nameOf(a, first)) < QString::fromUtf8(nameOf(b, second));
    };
    usual.Sort();
    // A moment within the day is the day's start and its seconds, as a date
    // built from its parts would be.
    const qint64 dayStart = CaptureTime::Seconds(CaptureTime::LocalMoment(year, month, day, 0, 0, 0));
    if (files.empty())
        return usual.TakeList(dayStart);
    std::sort(files.begin(), files.end(), before);

    // One moment is the files in a row with the same time text. Texts that
    // read as other numbers differ, and so do the timer's two spellings of
    // second 0; only the others are compared as text.
    const auto startsMoment = [&timeTextOf](const Listed *previous, const Listed &file) {
        if (!previous)
            return true;
        const Listed &a = *previous;
        if (a.HourMinute != file.HourMinute || a.SecondDisplay >> 32 != file.SecondDisplay >> 32)
            return true;
        if (a.Form != ImageSetList::Stored && file.Form != ImageSetList::Stored)
            return a.Form != file.Form;
        char first[96], second[96];
        return timeTextOf(a, first) != timeTextOf(file, second);
    };
    // The usual files and the others, merged in that order; `add` sees each
    // file and whether it starts a moment.
    const auto merged = [&](const auto &add) {
        size_t u = 0, o = 0;
        Listed previous;
        bool any = false;
        while (u < usual.size() || o < files.size()) {
            Listed next;
            if (o == files.size()) {
                next = usual.At(u++);
            } else if (u == usual.size()) {
                next = files[o++];
            } else {
                next = usual.At(u);
                if (before(files[o], next))
                    next = files[o++];
                else
                    ++u;
            }
            add(next, startsMoment(any ? &previous : nullptr, next));
            previous = next;
            any = true;
        }
    };
    const auto momentAt = [dayStart](int hour, int minute, int second) {
        ImageSet moment;
        moment.Seconds = dayStart + hour * 3600 + minute * 60 + second;
        moment.HasTime = true;
        return moment;
    };
    size_t moments = 0;
    merged([&moments](const Listed &, bool starts) { moments += starts ? 1 : 0; });
    list.Reserve(moments + 1, usual.size() + files.size(), 0);
    merged([&](const Listed &file, bool starts) {
        const int hour = file.Hour(), minute = file.Minute(), second = file.Second();
        if (starts && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60)
            list.AppendSet(momentAt(hour, minute, second));
        else if (starts)
            list.AppendSet(ImageSet::At(CaptureTime::LocalMoment(year, month, day, hour, minute, second)));
        if (file.Form == ImageSetList::Stored)
            list.AppendFile(file.NameStart, file.NameBytes, file.Display(), {file.X, file.Y});
        else
            list.AppendWrittenFile(file.Form == ImageSetList::WrittenWithZeroSeconds, file.Display(),
                                   {file.X, file.Y});
    });
    list.Squeeze();
    return list;
}

void CaptureList::SortByMoment(QVector<File> &files)
{
    // The name's clock time, not the file's: a copied or restored day folder
    // has every file created at the moment of the copy.
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) {
        const qint64 momentA = SecondOfDay(a.Hour, a.Minute, a.Second);
        const qint64 momentB = SecondOfDay(b.Hour, b.Minute, b.Second);
        if (momentA != momentB)
            return momentA < momentB;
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
