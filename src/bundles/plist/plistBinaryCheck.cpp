/*
 * Examines the raw bytes of a binary property list and returns the first problem found, or an
 * empty string. Run reads the trailer, which gives the widths, the object count and the offset
 * table, then follows references from the top object with its own stack instead of recursion.
 * Describe checks that an object lies inside the object area before its body is used, and Finish
 * adds up its expanded size once its children are done. The results are kept in m_expanded, so an
 * object is measured once however many references lead to it.
 */
#include "bundles/plist/plistBinaryCheck.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;

// What the walk needs to know of one object.
struct Shape {
    int kind = 0;           // the high four bits of the marker
    qint64 count = 0;       // entries of an array or a dictionary
    qint64 payload = 0;     // bytes of text or data
    qint64 references = 0;  // where the references of a container start
};

// The expanded size of an object once every reference below it has been
// followed, each figure held just past its limit so that it cannot overflow.
struct Expanded {
    quint8 state = 0;  // 0 not reached, 1 being walked, 2 done
    // Levels of containers: 0 for a scalar, 2 for a dictionary that holds an array of numbers.
    quint16 height = 0;
    qint32 nodes = 0;
    qint32 containers = 0;
    qint32 payload = 0;
};

// One object on the path from the top to the one being walked. For a dictionary with 3 entries
// total is 6: three keys, then three values.
struct Frame {
    qint64 index;
    qint64 next;  // the next reference to follow
    qint64 total; // references to follow
};

// Keeps a pointer into the bytes rather than a copy, so they must outlive it.
class Walker {
public:
    Walker(const QByteArray &bytes, int maxDepth, int maxContainers)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(bytes.size()), m_maxDepth(maxDepth),
          m_maxContainers(maxContainers)
    {
    }

    QString Run();

private:
    // Big-endian: the bytes 01 2C give 300. There is no range check, so the caller has to know
    // that the bytes lie inside the file.
    quint64 Number(qint64 at, int width) const
    {
        quint64 n = 0;
        for (int i = 0; i < width; ++i)
            n = (n << 8) | m_data[at + i];
        return n;
    }
    QString Describe(qint64 index, Shape *shape) const;
    QString Length(qint64 at, int info, qint64 *count, qint64 *headerSize) const;
    void Finish(qint64 index, const Shape &shape);

    const uchar *m_data;
    qint64 m_size;
    int m_maxDepth;
    qint64 m_maxContainers;
    int m_offsetSize = 0;
    int m_refSize = 0;
    qint64 m_objects = 0;
    // Start of the offset table and so also the end of the object area.
    qint64 m_table = 0;
    std::vector<Expanded> m_expanded;
};

// Entries of a container, bytes of data, characters of text: the low four
// bits, or 15 and an integer object after the marker.
QString Walker::Length(qint64 at, int info, qint64 *count, qint64 *headerSize) const
{
    if (info != 0xF) {
        *count = info;
        *headerSize = 1;
        return QString();
    }
    if (at + 2 > m_table)
        return QStringLiteral("an object runs past the object area");
    const int marker = m_data[at + 1];
    if ((marker >> 4) != 0x1 || (marker & 0xF) > 3)
        return QStringLiteral("an object's length is not an integer");
    // The bytes 5F 10 14 at the start of a text give width 1, count 20 and headerSize 3.
    const int width = 1 << (marker & 0xF);
    if (at + 2 + width > m_table)
        return QStringLiteral("an object runs past the object area");
    const quint64 n = Number(at + 2, width);
    // Compared while unsigned, so that a huge value cannot turn negative in the cast. The bound
    // also keeps the later products, at most count * 16, far from overflow.
    if (n > quint64(m_size))
        return QStringLiteral("an object is longer than the file");
    *count = qint64(n);
    *headerSize = 2 + width;
    return QString();
}

// Looks the object up in the offset table, decodes its marker and fills shape. index must be below
// m_objects. On success the whole object lies before m_table, which is what lets Run and Finish
// read references without a range check.
QString Walker::Describe(qint64 index, Shape *shape) const
{
    // An 8-byte offset with its top bit set turns negative here and fails the lower bound.
    const qint64 at = qint64(Number(m_table + index * m_offsetSize, m_offsetSize));
    if (at < kHeaderSize || at >= m_table)
        return QStringLiteral("an object offset lies outside the object area");
    const int marker = m_data[at];
    const int kind = marker >> 4;
    const int info = marker & 0xF;
    shape->kind = kind;
    qint64 extent = 0;
    switch (kind) {
    case 0x0:
        if (info != 0x0 && info != 0x8 && info != 0x9)
            return QStringLiteral("an object has an unknown marker");
        extent = 1;
        break;
    case 0x1:
    case 0x2:
    case 0x3:
        if (info > 4 || (kind != 0x1 && info > 3))
            return QStringLiteral("a number has an unknown width");
        extent = 1 + (qint64(1) << info);
        break;
    case 0x8:
        extent = 1 + info + 1;
        break;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0xA:
    case 0xD: {
        qint64 count = 0;
        qint64 headerSize = 0;
        const QString problem = Length(at, info, &count, &headerSize);
        if (!problem.isEmpty())
            return problem;
        // From entries to bytes: 3 dictionary entries with 2-byte references take 3 * 2 * 2 = 12.
        qint64 body = count;
        if (kind == 0x6)
            body = count * 2;
        else if (kind == 0xA)
            body = count * m_refSize;
        else if (kind == 0xD)
            body = count * 2 * m_refSize;
        if (body > m_size)
            return QStringLiteral("an object is longer than the file");
        extent = headerSize + body;
        if (kind == 0xA || kind == 0xD) {
            shape->count = count;
            shape->references = at + headerSize;
        } else {
            shape->payload = body;
            const uchar *text = m_data + at + headerSize;
            // Tested here as well as at the end, because the scans below already read the body.
            if (at + extent > m_table)
                return QStringLiteral("an object runs past the object area");
            // The library asserts on text holding U+0000; no setting or hook
            // name needs it.
            if (kind == 0x5 && std::find(text, text + body, uchar(0)) != text + body)
                return QStringLiteral("a text holds the character U+0000");
            if (kind == 0x6) {
                // Steps by whole two-byte units, so the zero bytes in the middle of 41 00 00 42 do
                // not count as U+0000.
                for (qint64 i = 0; i < body; i += 2) {
                    if (text[i] == 0 && text[i + 1] == 0)
                        return QStringLiteral("a text holds the character U+0000");
                }
            }
        }
        break;
    }
    default:
        return QStringLiteral("an object has a type a property list here cannot hold");
    }
    if (at + extent > m_table)
        return QStringLiteral("an object runs past the object area");
    return QString();
}

// Sums per reference, not per object. An array of 10 references to one array of 10 references to
// one number has 1 + 10 * 11 = 111 nodes, though the file holds 3 objects. Each child must be in
// state 2 by now.
void Walker::Finish(qint64 index, const Shape &shape)
{
    Expanded &e = m_expanded[size_t(index)];
    qint64 nodes = 1;
    qint64 containers = 0;
    qint64 payload = shape.payload;
    int height = 0;
    if (shape.kind == 0xA || shape.kind == 0xD) {
        const qint64 total = shape.kind == 0xD ? shape.count * 2 : shape.count;
        for (qint64 i = 0; i < total; ++i) {
            const Expanded &child = m_expanded[size_t(Number(shape.references + i * m_refSize, m_refSize))];
            nodes = std::min(nodes + child.nodes, plistBinaryCheck::MaxNodes + 1);
            containers = std::min(containers + child.containers, m_maxContainers + 1);
            payload = std::min(payload + child.payload, plistBinaryCheck::MaxPayload + 1);
            height = std::max(height, int(child.height));
        }
        height += 1;
        containers = std::min(containers + 1, m_maxContainers + 1);
    }
    e.nodes = qint32(std::min(nodes, plistBinaryCheck::MaxNodes + 1));
    e.containers = qint32(containers);
    e.payload = qint32(std::min(payload, plistBinaryCheck::MaxPayload + 1));
    e.height = quint16(std::min(height, m_maxDepth + 2));
    e.state = 2;
}

QString Walker::Run()
{
    // The size is tested first, since the comparison reads 8 bytes.
    if (m_size < kHeaderSize + kTrailerSize + 1 || std::string_view(reinterpret_cast<const char *>(m_data), 8) != "bplist00")
        return QStringLiteral("the file is not a binary property list of version 00");
    const qint64 trailer = m_size - kTrailerSize;
    m_offsetSize = m_data[trailer + 6];
    m_refSize = m_data[trailer + 7];
    const quint64 objects = Number(trailer + 8, 8);
    const quint64 top = Number(trailer + 16, 8);
    const quint64 table = Number(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return QStringLiteral("the trailer holds an unknown offset or reference width");
    if (objects < 1 || objects > quint64(m_size) || top >= objects)
        return QStringLiteral("the trailer holds an object count or top object out of range");
    // table is known to be no larger than trailer before the subtraction, which would wrap
    // otherwise. In a file of 100 bytes the trailer starts at 68, so a table at 60 has room for 8
    // one-byte offsets.
    if (table < quint64(kHeaderSize + 1) || table > quint64(trailer)
        || objects * quint64(m_offsetSize) > quint64(trailer) - table)
        return QStringLiteral("the offset table lies outside the file");
    m_objects = qint64(objects);
    m_table = qint64(table);
    m_expanded.assign(size_t(m_objects), Expanded());

    std::vector<Frame> stack;
    std::vector<Shape> shapes;  // one per frame
    auto enter = [&](qint64 index, QString *problem) {
        Shape shape;
        *problem = Describe(index, &shape);
        if (!problem->isEmpty())
            return false;
        // stack.size() is the level of the new object, 0 for the top. Scalars may sit one level
        // below the deepest container.
        if (stack.size() > size_t(m_maxDepth) && (shape.kind == 0xA || shape.kind == 0xD)) {
            *problem = QStringLiteral("The property list is nested deeper than %1 levels").arg(m_maxDepth);
            return false;
        }
        m_expanded[size_t(index)].state = 1;
        const qint64 total = shape.kind == 0xD ? shape.count * 2 : (shape.kind == 0xA ? shape.count : 0);
        stack.push_back({index, 0, total});
        shapes.push_back(shape);
        return true;
    };

    QString problem;
    if (!enter(qint64(top), &problem))
        return problem;
    if (shapes.back().kind != 0xD)
        return QStringLiteral("the top object is not a dictionary");
    while (!stack.empty()) {
        // A reference into the stack, which enter may reallocate: frame must not be used after
        // that call, and next is advanced before it.
        Frame &frame = stack.back();
        const Shape shape = shapes.back();
        if (frame.next == frame.total) {
            Finish(frame.index, shape);
            const Expanded &done = m_expanded[size_t(frame.index)];
            if (done.nodes > plistBinaryCheck::MaxNodes)
                return QStringLiteral("the expanded list would hold more than %1 nodes").arg(plistBinaryCheck::MaxNodes);
            if (done.containers > m_maxContainers)
                return QStringLiteral("the expanded list would hold more than %1 dictionaries and arrays")
                    .arg(m_maxContainers);
            // enter sees only the path by which a container is first reached; one shared from a
            // deeper place shows its full depth only here. The top counts as a level, hence the +
            // 1.
            if (done.height > m_maxDepth + 1)
                return QStringLiteral("The property list is nested deeper than %1 levels").arg(m_maxDepth);
            if (done.payload > plistBinaryCheck::MaxPayload)
                return QStringLiteral("the expanded list would hold more than %1 bytes").arg(plistBinaryCheck::MaxPayload);
            stack.pop_back();
            shapes.pop_back();
            continue;
        }
        const bool key = shape.kind == 0xD && frame.next < shape.count;
        const quint64 child = Number(shape.references + frame.next * m_refSize, m_refSize);
        ++frame.next;
        if (child >= quint64(m_objects))
            return QStringLiteral("a reference points past the last object");
        Expanded &state = m_expanded[size_t(child)];
        // State 1 means the object is still on the path above, so following the reference would
        // never end.
        if (state.state == 1)
            return QStringLiteral("a container holds itself");
        if (state.state == 0 && !enter(qint64(child), &problem))
            return problem;
        // Keys are texts; the kind of a key reached before is checked again
        // because it may have been reached as a value first.
        if (key) {
            Shape keyShape;
            // The result can be ignored because the child passed Describe when it was entered.
            Describe(qint64(child), &keyShape);
            if (keyShape.kind != 0x5 && keyShape.kind != 0x6)
                return QStringLiteral("a dictionary key is not a text");
        }
    }
    return QString();
}

}  // namespace

QString plistBinaryCheck::Problem(const QByteArray &bytes, int maxDepth, int maxContainers)
{
    return Walker(bytes, maxDepth, maxContainers).Run();
}
