#pragma once

#include "browser/screenshots/ImageSet.h"
#include "browser/screenshots/TrivialBlock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <memory>
#include <vector>

// A day's capture list: element 0 is an empty placeholder, the captures lie at
// 1 .. size - 1. The browser and its slider share one list object.
//
// A busy day is tens of thousands of files, and the list lives as long as the
// browser shows the day: it is a few blocks whatever the day holds (the
// moments, one number per file, the few positions the day's displays had, and
// what files of other names need), not a handful of containers and texts per
// moment. Fresh memory costs more than reading the folder does: a name the
// capture timer wrote is not kept at all, as it is written again from the
// moment, display and position it gives. Opening a day then costs little
// more than reading its folder, and closing the window leaves no scattered
// blocks behind.
class ImageSetList {
public:
    // How a file's name is known: kept as the folder spells it, or the one
    // the timer writes for its moment, display and position (with second 0
    // spelt "0" or "00").
    enum Form : quint8 { Stored, Written, WrittenWithZeroSeconds };

    // The name the capture timer gives the file of a display at a moment
    // ("h-m-s_disp-N_posXxY.jpg", second 0 written "00" where asked), into
    // `name`; its length.
    static qsizetype WrittenName(char (&name)[96], qint64 hour, qint64 minute, qint64 second, bool zeroSeconds,
                                 qint64 display, qint64 x, qint64 y);

    ImageSetList() = default;
    // A list holding only the placeholder: a day without captures.
    static ImageSetList WithPlaceholder();

    size_t size() const { return m_sets.size(); }
    bool empty() const { return m_sets.empty(); }
    // The moment at `index` (below size()).
    ImageSet operator[](size_t index) const;
    ImageSet back() const { return (*this)[m_sets.size() - 1]; }

    // The k-th file (from 0) of the moment at `set`; an empty name, display 0
    // and the origin for a file the moment does not have.
    QString Name(size_t set, qsizetype k) const;
    qint64 Display(size_t set, qsizetype k) const;
    ImageSet::Point Position(size_t set, qsizetype k) const;
    // All of them, in file order.
    QStringList Names(size_t set) const;
    QVector<qint64> Displays(size_t set) const;
    QVector<ImageSet::Point> Positions(size_t set) const;

    // ---- building ----
    // Starts the next moment (its time parts are taken as they are); the
    // files appended after it are its own.
    void AppendSet(const ImageSet &moment);
    // Puts a name's UTF-8 bytes into the list and gives where they start;
    // names may go in in any order and be referred to by files later.
    qsizetype AddName(QByteArrayView utf8);
    QByteArrayView NameBytes(qsizetype start, qsizetype length) const
    {
        return QByteArrayView(m_names).sliced(start, length);
    }
    // A file of the moment appended last, its name (a folder's: at most 255
    // bytes) added before. The numbers of a name fit 32 bits (IntOfDigits).
    void AppendFile(qsizetype nameStart, qsizetype nameBytes, qint64 display, ImageSet::Point position);
    void AppendFile(QStringView name, qint64 display, ImageSet::Point position);
    // A file of the moment appended last whose name is the one the timer
    // writes for that moment (its time's hour, minute and second), display and
    // position.
    void AppendWrittenFile(bool zeroSeconds, qint64 display, ImageSet::Point position);
    // Appends the captures of another list (not its placeholder), after this
    // list's own.
    void AppendCaptures(const ImageSetList &other);
    void Reserve(size_t sets, size_t files, qsizetype nameBytes);
    // Gives back whatever room was reserved and not used.
    void Squeeze();
    // Elements reserved and not used, in all blocks together.
    qsizetype SpareRoom() const;

    // ---- a day of the timer's own files, built where it was read ----
    // A file whose name the timer wrote for a moment within the day, a
    // display below kWrittenDisplays and one of the list's positions (below
    // kMostPositions), as the one number the list keeps of it. Two such
    // numbers order as their files' moments, then displays, then second 0
    // spelt "00" before "0", then positions as the list holds them; files of
    // one moment share the kMomentBits. (Four bytes a file: a busy day is
    // tens of thousands.)
    using FileNumber = quint32;
    static constexpr qint64 kWrittenDisplays = 1 << 9;
    static constexpr qsizetype kMostPositions = 16;
    static constexpr FileNumber kMomentBits = ~FileNumber(0) << 14 | FileNumber(1) << 4;
    static FileNumber WrittenFile(int hour, int minute, int second, bool zeroSeconds, qint64 display,
                                  qsizetype position)
    {
        return FileNumber(hour * 60 + minute) << 20 | FileNumber(second) << 14 | FileNumber(display) << 5
            | FileNumber(zeroSeconds ? 0 : 1) << 4 | FileNumber(position);
    }
    static int MinuteOfDayOf(FileNumber file) { return int(file >> 20 & 0x7ff); }
    static int HourOf(FileNumber file) { return MinuteOfDayOf(file) / 60; }
    static int MinuteOf(FileNumber file) { return MinuteOfDayOf(file) % 60; }
    static int SecondOf(FileNumber file) { return int(file >> 14 & 0x3f); }
    static int DisplayOf(FileNumber file) { return int(file >> 5 & 0x1ff); }
    static bool ZeroSecondsOf(FileNumber file) { return !(file >> 4 & 1); }
    static qsizetype PositionIndexOf(FileNumber file) { return qsizetype(file & 0xf); }
    // The list of a day's files that are all the timer's own: `files` as
    // WrittenFile gives them, in their order, over `positions`. The list keeps
    // both blocks as they are; each run of files of one moment is a capture
    // moment at `dayStart` (the day's first second, as CaptureTime counts) and
    // the files' time of day.
    static ImageSetList OfWrittenFiles(qint64 dayStart, TrivialBlock<FileNumber> files,
                                       std::vector<ImageSet::Point> positions);

private:
    // A file is one number: WrittenFile's, or (top bit set) which of the
    // list's other files it is.
    static constexpr FileNumber kOther = FileNumber(1) << 31;
    // A file whose name is kept, or whose display or position is not among
    // the ones a number holds.
    struct OtherFile {
        qint32 Display = 1;
        qint32 X = 0;
        qint32 Y = 0;
        quint32 NameStart = 0;
        // 0 for a name as the timer writes it.
        quint16 NameBytes = 0;
        Form NameForm = Stored;
    };

    // A moment: where its files start (they run to the next moment's), and
    // its time as seconds after the list's first (m_start), or (top bit set)
    // which of the list's other times, or kNoTime for none at second 0.
    struct Moment {
        quint32 FirstFile = 0;
        quint32 Time = 0;
    };
    static constexpr quint32 kOtherTime = 0x80000000u;
    static constexpr quint32 kNoTime = 0xffffffffu;
    // A time the seconds after the list's first do not hold.
    struct OtherTime {
        qint64 Seconds = 0;
        bool HasTime = false;
    };

    qsizetype FileCountOf(size_t set) const;
    const FileNumber *FileAt(size_t set, qsizetype k) const;
    Form FormOf(FileNumber file) const;
    ImageSet::Point PositionOf(FileNumber file) const;
    qint64 FileDisplay(FileNumber file) const;
    void Append(qint64 display, ImageSet::Point position, Form form, qsizetype nameStart, qsizetype nameBytes);

    TrivialBlock<Moment> m_sets;
    std::vector<OtherTime> m_otherTimes;
    // The seconds of the list's first moment with a time.
    qint64 m_start = 0;
    bool m_started = false;
    TrivialBlock<FileNumber> m_files;
    std::vector<ImageSet::Point> m_positions;
    std::vector<OtherFile> m_others;
    QByteArray m_names;
};

using SharedImageSetList = std::shared_ptr<ImageSetList>;
