#include "browser/screenshots/ImageSetList.h"

ImageSetList ImageSetList::WithPlaceholder()
{
    ImageSetList list;
    list.m_sets.emplace_back();
    return list;
}

namespace {

char *WriteNumber(char *at, qint64 value)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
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

QString ImageSetList::Name(size_t set, qsizetype k) const
{
    if (set >= m_sets.size() || k < 0 || k >= m_sets[set].FileCount)
        return {};
    const File &file = m_files[size_t(m_sets[set].FirstFile + k)];
    if (file.NameForm == File::Stored)
        return QString::fromUtf8(NameBytes(file.NameStart, file.NameBytes));
    const Date time = m_sets[set].Time.value_or(Date());
    char name[96];
    const qsizetype length = WrittenName(name, time.Hour(), time.Minute(), time.Second(),
                                         file.NameForm == File::WrittenWithZeroSeconds, file.Display, file.X, file.Y);
    return QString::fromLatin1(name, length);
}

qint64 ImageSetList::Display(size_t set, qsizetype k) const
{
    if (set >= m_sets.size() || k < 0 || k >= m_sets[set].FileCount)
        return 0;
    return m_files[size_t(m_sets[set].FirstFile + k)].Display;
}

ImageSet::Point ImageSetList::Position(size_t set, qsizetype k) const
{
    if (set >= m_sets.size() || k < 0 || k >= m_sets[set].FileCount)
        return {};
    const File &file = m_files[size_t(m_sets[set].FirstFile + k)];
    return {file.X, file.Y};
}

QStringList ImageSetList::Names(size_t set) const
{
    QStringList names;
    const qsizetype count = set < m_sets.size() ? m_sets[set].FileCount : 0;
    names.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        names.append(Name(set, k));
    return names;
}

QVector<qint64> ImageSetList::Displays(size_t set) const
{
    QVector<qint64> displays;
    const qsizetype count = set < m_sets.size() ? m_sets[set].FileCount : 0;
    displays.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        displays.append(Display(set, k));
    return displays;
}

QVector<ImageSet::Point> ImageSetList::Positions(size_t set) const
{
    QVector<ImageSet::Point> positions;
    const qsizetype count = set < m_sets.size() ? m_sets[set].FileCount : 0;
    positions.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        positions.append(Position(set, k));
    return positions;
}

void ImageSetList::AppendSet(const ImageSet &moment)
{
    ImageSet set = moment;
    set.FirstFile = qint32(m_files.size());
    set.FileCount = 0;
    m_sets.push_back(set);
}

qsizetype ImageSetList::AddName(QByteArrayView utf8)
{
    const qsizetype start = m_names.size();
    m_names.append(utf8);
    return start;
}

void ImageSetList::AppendFile(qsizetype nameStart, qsizetype nameBytes, qint64 display, ImageSet::Point position)
{
    // A file before any moment would belong to none: it starts one of its own
    // without a time, as the placeholder has none.
    if (m_sets.empty())
        AppendSet(ImageSet());
    m_files.push_back({qint32(display), qint32(position.x), qint32(position.y), quint32(nameStart),
                       quint16(nameBytes), File::Stored});
    ++m_sets.back().FileCount;
}

void ImageSetList::AppendWrittenFile(bool zeroSeconds, qint64 display, ImageSet::Point position)
{
    if (m_sets.empty())
        AppendSet(ImageSet());
    m_files.push_back({qint32(display), qint32(position.x), qint32(position.y), 0, 0,
                       zeroSeconds ? File::WrittenWithZeroSeconds : File::Written});
    ++m_sets.back().FileCount;
}

void ImageSetList::AppendFile(QStringView name, qint64 display, ImageSet::Point position)
{
    const QByteArray utf8 = name.toUtf8();
    AppendFile(AddName(utf8), utf8.size(), display, position);
}

void ImageSetList::AppendCaptures(const ImageSetList &other)
{
    for (size_t i = 1; i < other.size(); ++i) {
        AppendSet(other[i]);
        for (qsizetype k = 0; k < other[i].FileCount; ++k) {
            File file = other.m_files[size_t(other[i].FirstFile + k)];
            if (file.NameForm == File::Stored)
                file.NameStart = quint32(AddName(other.NameBytes(file.NameStart, file.NameBytes)));
            m_files.push_back(file);
            ++m_sets.back().FileCount;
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
    m_sets.shrink_to_fit();
    m_files.shrink_to_fit();
    m_names.squeeze();
}

qsizetype ImageSetList::SpareRoom() const
{
    return qsizetype(m_sets.capacity() - m_sets.size()) + qsizetype(m_files.capacity() - m_files.size())
        + (m_names.capacity() - m_names.size());
}
