/*
 * Stores a day's captures in a few flat blocks and rebuilds moments, names, displays and positions
 * from them on request. Each moment records only where its files start, so files must be appended
 * right after their moment. A file is one 32-bit number that either packs its details or, with the
 * top bit set, points into m_others. Lists are filled through AppendSet and the file appenders, or
 * taken over whole by OfWrittenFiles; readers go through FileAt, which checks the range.
 */
#include "browser/screenshots/ImageSetList.h"

ImageSetList ImageSetList::OfWrittenFiles(qint64 dayStart, TrivialBlock<FileNumber> files,
                                          std::vector<ImageSet::Point> positions)
{
    ImageSetList list = WithPlaceholder();
    size_t moments = 0;
    // This pass only counts moments, so that the block is reserved once, with one more for the
    // placeholder. Neighbours that differ in display or position alone have equal kMomentBits and
    // share a moment; second 0 spelt "0" and "00" does not.
    for (size_t i = 0; i < files.size(); ++i)
        if (i == 0 || ((files[i] ^ files[i - 1]) & kMomentBits))
            ++moments;
    list.m_sets.reserve_populated(moments + 1);
    list.m_start = dayStart;
    list.m_started = true;
    for (size_t i = 0; i < files.size(); ++i) {
        const FileNumber file = files[i];
        // The time is kept as seconds after dayStart: 10:15:30 is minute 615, so 615 * 60 + 30 =
        // 36930.
        if (i == 0 || ((file ^ files[i - 1]) & kMomentBits))
            list.m_sets.push_back({quint32(i), quint32(MinuteOfDayOf(file) * 60 + SecondOf(file))});
    }
    // The blocks move in last because both loops above still read files.
    list.m_files = std::move(files);
    list.m_positions = std::move(positions);
    list.Squeeze();
    return list;
}

ImageSetList ImageSetList::WithPlaceholder()
{
    ImageSetList list;
    list.m_sets.reserve(1);
    // The placeholder starts at file 0, as does the first capture after it, which leaves it a file
    // count of 0.
    list.m_sets.push_back({0, kNoTime});
    return list;
}

namespace {

char *WriteNumber(char *at, qint64 value)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the lowest qint64, whose positive counterpart does not
    // fit the signed type.
    quint64 rest = negative ? quint64(0) - quint64(value) : quint64(value);
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        *at++ = '-';
    while (count)
        *at++ = digits[--count];
    return at;
}

char *WriteText(char *at, const char *text)
{
    while (*text)
        *at++ = *text++;
    return at;
}

}  // namespace

qsizetype ImageSetList::WrittenName(char (&name)[96], qint64 hour, qint64 minute, qint64 second, bool zeroSeconds,
                                    qint64 display, qint64 x, qint64 y)
{
    // No terminator is written, so callers need the returned length. Numbers of 32 bits take at
    // most 11 characters each; six of them and the 17 fixed characters make 83, within the 96.
    // Hour 9, minute 5, zeroSeconds, display 2 at (-1280, 0) gives "9-5-00_disp-2_pos-1280x0.jpg".
    char *at = WriteNumber(name, hour);
    *at++ = '-';
    at = WriteNumber(at, minute);
    *at++ = '-';
    at = zeroSeconds ? WriteText(at, "00") : WriteNumber(at, second);
    at = WriteNumber(WriteText(at, "_disp-"), display);
    at = WriteNumber(WriteText(at, "_pos"), x);
    *at++ = 'x';
    at = WriteText(WriteNumber(at, y), ".jpg");
    return at - name;
}

ImageSet ImageSetList::operator[](size_t index) const
{
    const Moment &moment = m_sets[index];
    ImageSet set;
    set.FirstFile = qint32(moment.FirstFile);
    set.FileCount = qint32(FileCountOf(index));
    // Top bit clear means an offset from m_start. Otherwise the lower bits index m_otherTimes, so
    // 0x80000002 reads entry 2. kNoTime also has the top bit set and must be told apart first; it
    // leaves the set at its defaults.
    if (!(moment.Time & kOtherTime)) {
        set.Seconds = m_start + qint64(moment.Time);
        set.HasTime = true;
    } else if (moment.Time != kNoTime) {
        const OtherTime &other = m_otherTimes[moment.Time & ~kOtherTime];
        set.Seconds = other.Seconds;
        set.HasTime = other.HasTime;
    }
    return set;
}

qsizetype ImageSetList::FileCountOf(size_t set) const
{
    // A moment's files end where the next moment's start, and the last moment's run to the end of
    // m_files.
    const size_t end = set + 1 < m_sets.size() ? m_sets[set + 1].FirstFile : m_files.size();
    return qsizetype(end - m_sets[set].FirstFile);
}

const ImageSetList::FileNumber *ImageSetList::FileAt(size_t set, qsizetype k) const
{
    if (set >= m_sets.size() || k < 0 || k >= FileCountOf(set))
        return nullptr;
    return &m_files[size_t(m_sets[set].FirstFile) + size_t(k)];
}

ImageSetList::Form ImageSetList::FormOf(FileNumber file) const
{
    // Files in m_others can still have a written name, for instance when only their display was
    // too large to pack, so the form comes from the entry and not from the top bit.
    if (file & kOther)
        return m_others[size_t(file & ~kOther)].NameForm;
    return ZeroSecondsOf(file) ? WrittenWithZeroSeconds : Written;
}

ImageSet::Point ImageSetList::PositionOf(FileNumber file) const
{
    if (file & kOther) {
        const OtherFile &other = m_others[size_t(file & ~kOther)];
        return {other.X, other.Y};
    }
    return m_positions[size_t(PositionIndexOf(file))];
}

qint64 ImageSetList::FileDisplay(FileNumber file) const
{
    return file & kOther ? m_others[size_t(file & ~kOther)].Display : DisplayOf(file);
}

QString ImageSetList::Name(size_t set, qsizetype k) const
{
    const FileNumber *file = FileAt(set, k);
    if (!file)
        return {};
    const Form form = FormOf(*file);
    if (form == Stored) {
        const OtherFile &other = m_others[size_t(*file & ~kOther)];
        return QString::fromUtf8(NameBytes(other.NameStart, other.NameBytes));
    }
    // The time comes from the moment and not from the file's number, since Append packs 0 for
    // hour, minute and second.
    const Date time = (*this)[set].Time().value_or(Date());
    const ImageSet::Point position = PositionOf(*file);
    char name[96];
    const qsizetype length = WrittenName(name, time.Hour(), time.Minute(), time.Second(),
                                         form == WrittenWithZeroSeconds, FileDisplay(*file), position.x, position.y);
    return QString::fromLatin1(name, length);
}

qint64 ImageSetList::Display(size_t set, qsizetype k) const
{
    const FileNumber *file = FileAt(set, k);
    return file ? FileDisplay(*file) : 0;
}

ImageSet::Point ImageSetList::Position(size_t set, qsizetype k) const
{
    const FileNumber *file = FileAt(set, k);
    return file ? PositionOf(*file) : ImageSet::Point();
}

QStringList ImageSetList::Names(size_t set) const
{
    QStringList names;
    const qsizetype count = set < m_sets.size() ? FileCountOf(set) : 0;
    names.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        names.append(Name(set, k));
    return names;
}

QVector<qint64> ImageSetList::Displays(size_t set) const
{
    QVector<qint64> displays;
    const qsizetype count = set < m_sets.size() ? FileCountOf(set) : 0;
    displays.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        displays.append(Display(set, k));
    return displays;
}

QVector<ImageSet::Point> ImageSetList::Positions(size_t set) const
{
    QVector<ImageSet::Point> positions;
    const qsizetype count = set < m_sets.size() ? FileCountOf(set) : 0;
    positions.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        positions.append(Position(set, k));
    return positions;
}

void ImageSetList::AppendSet(const ImageSet &moment)
{
    Moment set{quint32(m_files.size()), kNoTime};
    if (moment.HasTime) {
        if (!m_started) {
            m_start = moment.Seconds;
            m_started = true;
        }
        // Offsets from 0 up to 0x7fffffff fit beside the flag bit. A moment earlier than the
        // list's first, say 990 after a start of 1000, gives -10 and goes to m_otherTimes with its
        // full seconds.
        const qint64 after = moment.Seconds - m_start;
        if (after >= 0 && after < kOtherTime)
            set.Time = quint32(after);
    }
    // Only a moment with neither a time nor seconds stays kNoTime; one without a time but with
    // seconds set gets an entry, so that operator[] returns it unchanged.
    if (set.Time == kNoTime && (moment.HasTime || moment.Seconds != 0)) {
        set.Time = kOtherTime | quint32(m_otherTimes.size());
        m_otherTimes.push_back({moment.Seconds, moment.HasTime});
    }
    m_sets.push_back(set);
}

qsizetype ImageSetList::AddName(QByteArrayView utf8)
{
    // The start is read before the append, while the size still marks where the new name will
    // begin.
    const qsizetype start = m_names.size();
    m_names.append(utf8);
    return start;
}

void ImageSetList::Append(qint64 display, ImageSet::Point position, Form form, qsizetype nameStart,
                          qsizetype nameBytes)
{
    // A file before any moment would belong to none: it starts one of its own
    // without a time, as the placeholder has none.
    if (m_sets.empty())
        AppendSet(ImageSet());
    qsizetype known = 0;
    if (form != Stored && display >= 0 && display < kWrittenDisplays) {
        // Looks for the position among the few already known. A new one is added while there are
        // fewer than 16; after that known stays equal to the size, which sends the file to
        // m_others below.
        while (known < qsizetype(m_positions.size()) && !(m_positions[size_t(known)] == position))
            ++known;
        if (known == qsizetype(m_positions.size()) && known < kMostPositions)
            m_positions.push_back(position);
    }
    if (form != Stored && display >= 0 && display < kWrittenDisplays && known < qsizetype(m_positions.size())) {
        // The moment holds the time; the number need not.
        m_files.push_back(WrittenFile(0, 0, 0, form == WrittenWithZeroSeconds, display, known));
    } else {
        // The index is the size before the push, so it names the entry added next. A timer-written
        // file with display 600 ends here, as 600 does not fit below 512, but keeps its form and
        // needs no stored name.
        m_files.push_back(kOther | FileNumber(m_others.size()));
        m_others.push_back({qint32(display), qint32(position.x), qint32(position.y), quint32(nameStart),
                            quint16(nameBytes), form});
    }
}

void ImageSetList::AppendFile(qsizetype nameStart, qsizetype nameBytes, qint64 display, ImageSet::Point position)
{
    Append(display, position, Stored, nameStart, nameBytes);
}

void ImageSetList::AppendFile(QStringView name, qint64 display, ImageSet::Point position)
{
    const QByteArray utf8 = name.toUtf8();
    // The length is counted in UTF-8 bytes, which can be more than the characters of the
    // QStringView.
    AppendFile(AddName(utf8), utf8.size(), display, position);
}

void ImageSetList::AppendWrittenFile(bool zeroSeconds, qint64 display, ImageSet::Point position)
{
    Append(display, position, zeroSeconds ? WrittenWithZeroSeconds : Written, 0, 0);
}

void ImageSetList::AppendCaptures(const ImageSetList &other)
{
    // File numbers cannot be copied across, as their position and entry indexes refer to the other
    // list's blocks. Each file is read out there and encoded anew here, and AppendSet works out
    // the time against this list's own m_start.
    for (size_t i = 1; i < other.size(); ++i) {
        const ImageSet moment = other[i];
        AppendSet(moment);
        for (qsizetype k = 0; k < moment.FileCount; ++k) {
            const FileNumber file = other.m_files[size_t(moment.FirstFile + k)];
            const Form form = other.FormOf(file);
            if (form == Stored) {
                const OtherFile &stored = other.m_others[size_t(file & ~kOther)];
                // The bytes are copied into this list's m_names, and the file refers to their new
                // start.
                AppendFile(AddName(other.NameBytes(stored.NameStart, stored.NameBytes)), stored.NameBytes,
                           stored.Display, {stored.X, stored.Y});
            } else {
                Append(other.FileDisplay(file), other.PositionOf(file), form, 0, 0);
            }
        }
    }
}

void ImageSetList::Reserve(size_t sets, size_t files, qsizetype nameBytes)
{
    m_sets.reserve(sets);
    m_files.reserve(files);
    if (nameBytes > m_names.capacity())
        m_names.reserve(nameBytes);
}

void ImageSetList::Squeeze()
{
    // For the std::vector blocks shrink_to_fit is only a request, so some room may remain.
    m_sets.shrink_to_fit();
    m_otherTimes.shrink_to_fit();
    m_files.shrink_to_fit();
    m_positions.shrink_to_fit();
    m_others.shrink_to_fit();
    m_names.squeeze();
}

qsizetype ImageSetList::SpareRoom() const
{
    // Each entry counts as one whatever its size in bytes: 3 spare moments and 10 spare name bytes
    // add up to 13.
    return qsizetype(m_sets.capacity() - m_sets.size()) + qsizetype(m_files.capacity() - m_files.size())
        + qsizetype(m_otherTimes.capacity() - m_otherTimes.size())
        + qsizetype(m_positions.capacity() - m_positions.size()) + qsizetype(m_others.capacity() - m_others.size())
        + (m_names.capacity() - m_names.size());
}
