/*
 * Keeps a dictionary of texts and moves it to and from a tab-separated file. The typed setters
 * turn their value into one or more texts and end in StoreList, which decides between storing and
 * removing the key; the typed getters fetch the text through Value and parse it back. Read feeds
 * its lines through StoreList too, so a line without a value leaves no entry. Save writes the
 * dictionary as it stands and remembers whether the previous attempt failed.
 */
#include "core/helpers/NamedStrings.h"

#include "core/helpers/BAHelper.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QWidget>

#include <climits>

namespace {

const QString kHexDigits = QStringLiteral("0123456789ABCDEF");
const QString kWindowPosSuffix = QStringLiteral("_LeftTopWidthHeight");

// Read splits lines at line ends and items at TAB, so a text holding one of these would come back
// in pieces.
bool BreaksLine(const QString &text)
{
    return text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r'))
           || text.contains(QLatin1Char('\n'));
}

}  // namespace

NamedStrings::NamedStrings(const std::optional<QFileInfo> &file)
{
    // The result is dropped here, so a caller who must know whether the file opened has to call
    // Read itself.
    Read(file);
}

QString NamedStrings::Separator()
{
    return QStringLiteral("\t");
}

void NamedStrings::Clear()
{
    _Items.reset();
}

void NamedStrings::Clear(const QString &key)
{
    // StoreList treats a single empty item as a removal, so storing the empty text deletes the
    // key.
    Set(key, QString());
}

DictionaryRef NamedStrings::Items()
{
    if (!_Items)
        _Items = std::make_shared<Dictionary>();
    return _Items;
}

bool NamedStrings::Has(const QString &key) const
{
    return _Items && _Items->HasKey(key);
}

QString NamedStrings::Value(const QString &key) const
{
    if (!_Items)
        return QString();
    // An absent key also gives the empty text; callers that must tell the two apart ask Has first.
    return _Items->Value(key, QString()).StringValue();
}

// The list rule: an empty list, or one empty item, removes the key. Otherwise
// the items are joined by TAB, each preceded by one when its position is not
// 0; an item holding a TAB or a line end is left out, as its text would break
// the line format. So when item 0 is left out the value starts with a TAB,
// and a value of only left-out items stores the empty text.
void NamedStrings::StoreList(const QString &key, const QStringList &items)
{
    if (items.isEmpty() || (items.size() == 1 && items.first().isEmpty())) {
        if (Has(key))
            _Items->Remove(key);
        return;
    }
    QString value;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        if (BreaksLine(item)) {
            // The value itself may be a credential: never log it.
            if (items.size() == 1)
                BAHelper::DebugLog(QStringLiteral("NamedStrings: the value for \"%1\" holds a TAB or a line end; the empty text was stored")
                                       .arg(key),
                                   false);
            else
                BAHelper::DebugLog(QStringLiteral("NamedStrings: item %1 of the list for \"%2\" holds a TAB or a line end and was left out")
                                       .arg(i)
                                       .arg(key),
                                   false);
            continue;
        }
        // Tests the position, not whether value is still empty: if item 0 is left out, "c" at
        // position 1 is stored as TAB "c" and is read back at position 1. When a middle item is
        // left out, the later ones move up by one.
        if (i != 0)
            value += Separator();
        value += item;
    }
    Items()->SetValue(key, value);
}

bool NamedStrings::Read(const std::optional<QFileInfo> &file)
{
    // Emptied before the file is tried, so a failed read leaves no entries of an earlier file
    // behind.
    Clear();
    // Remembered even when the file cannot be opened, so a later Save without a file writes to
    // that path; after a nil file such a Save returns false.
    LastFileUsed = file;
    if (!file)
        return false;
    QFile f(file->filePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw IOException(QStringLiteral("Cannot read \"%1\": %2").arg(file->filePath(), f.errorString()));
    f.close();

    const QString text = ReplaceLineEndings(QString::fromUtf8(bytes), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString key = tab < 0 ? line : line.left(tab);
        // Skips empty lines and those whose key is exactly "#"; a key such as "#x" is stored.
        // Skipped lines are not kept, so a later Save to the same file writes it without them.
        if (key.isEmpty() || key == QLatin1String("#"))
            continue;
        // The first TAB ends the key: "k TAB a TAB b" gives key "k" with items "a" and "b". For a
        // repeated key the last line counts, and if that line has no value the key is removed.
        const QString value = tab < 0 ? QString() : line.mid(tab + 1);
        StoreList(key, value.split(Separator(), Qt::KeepEmptyParts));
    }
    return true;
}

bool NamedStrings::Save(const std::optional<QFileInfo> &file, bool showFailure)
{
    // The file becomes the default for later saves even if this save fails.
    if (file)
        LastFileUsed = file;
    if (!LastFileUsed)
        return false;
    const QString path = LastFileUsed->absoluteFilePath();

    // Built whole before the file is opened, so a single write can be checked against the full
    // length. An empty store writes an empty file.
    QByteArray content;
    if (_Items) {
        const int count = _Items->Count();
        for (int i = 0; i < count; ++i) {
            content += _Items->Key(i).StringValue().toUtf8();
            content += '\t';
            content += _Items->ValueAt(i).StringValue().toUtf8();
            content += '\n';
        }
    }

    QSaveFile out(path);
    // Unbuffered: a buffered write "succeeds" into memory, and the disk's
    // refusal at the commit's flush went unnoticed, so a cut file replaced
    // the settings and the save was reported as done.
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // The settings hold where and how entries are published: for the user's
    // eyes only, whatever mode an older file had.
    if (ok)
        ok = out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as a failure: commit is then skipped and the old file stays in place.
    if (ok)
        ok = out.write(content) == content.size();
    if (ok)
        ok = out.commit();
    else
        out.cancelWriting();

    if (ok) {
        // A success ends the streak, so the next failure is reported again.
        m_saveFailing = false;
        return true;
    }
    // The settings are saved at every capture tick: a full disk must bring
    // one message, not one every interval.
    if (!m_saveFailing) {
        // Set with showFailure off as well, so a failure that went to the log alone also uses up
        // its streak's one message.
        m_saveFailing = true;
        if (showFailure)
            QApplication::beep();
        BAHelper::DebugLog(QStringLiteral("Can't create the text file \"") + path + QStringLiteral("\""),
            showFailure, BAHelper::Cause::Told);
    }
    return false;
}

QString NamedStrings::Get(const QString &key, const QString &defaultValue) const
{
    return Has(key) ? Value(key) : defaultValue;
}

void NamedStrings::Get(const QString &key, QString &value) const
{
    if (Has(key))
        value = Value(key);
}

void NamedStrings::Get(const QString &key, QStringList &value) const
{
    const QString text = Value(key);
    // A leading TAB gives an empty first item, which matches what StoreList writes when item 0 was
    // left out.
    if (!text.isEmpty())
        value = text.split(Separator(), Qt::KeepEmptyParts);
}

void NamedStrings::Get(const QString &key, bool &value) const
{
    const QString text = Value(key);
    // A non-empty text other than "true", in whatever letter case, gives false.
    if (!text.isEmpty())
        value = TextEquals(text, QStringLiteral("true"));
}

void NamedStrings::Get(const QString &key, double &value) const
{
    const QString text = Value(key);
    if (!text.isEmpty())
        value = Val(text);
}

void NamedStrings::Get(const QString &key, qint64 &value) const
{
    const QString text = Value(key);
    if (text.isEmpty())
        return;
    // A number beyond the integer range leaves the variable as it was rather
    // than wrapping into some unrelated setting value.
    if (const std::optional<qint64> n = TryToInt64(Val(text)))
        value = *n;
}

void NamedStrings::Get(const QString &key, int &value) const
{
    const QString text = Value(key);
    if (text.isEmpty())
        return;
    // A number with no 32-bit form, such as 3000000000, leaves the variable as it was.
    if (const std::optional<qint32> n = TryToInt32(Val(text)))
        value = *n;
}

void NamedStrings::Get(const QString &key, QList<double> &value) const
{
    QStringList items;
    Get(key, items);
    if (items.isEmpty())
        return;
    QList<double> result;
    result.reserve(items.size());
    for (const QString &item : items)
        result.append(Val(item));
    value = result;
}

void NamedStrings::Get(const QString &key, QList<qint64> &value) const
{
    QList<double> numbers;
    Get(key, numbers);
    if (numbers.isEmpty())
        return;
    // Filled aside and assigned at the end, so one number out of range rejects the whole list
    // instead of leaving the variable half changed.
    QList<qint64> result;
    result.reserve(numbers.size());
    for (double d : numbers) {
        const std::optional<qint64> n = TryToInt64(d);
        if (!n)
            return;  // out of range: the variable stays as it was
        result.append(*n);
    }
    value = result;
}

void NamedStrings::Get(const QString &key, Color &value) const
{
    const QString text = Value(key);
    // A colour is six hex digits, two per component: "FF8000" gives 15 * 16 + 15 = 255, 8 * 16 + 0
    // = 128 and 0. Any other length leaves the variable alone.
    if (text.size() != 6)
        return;
    int digits[6];
    for (int i = 0; i < 6; ++i) {
        digits[i] = static_cast<int>(kHexDigits.indexOf(text.at(i), 0, Qt::CaseInsensitive));
        // indexOf gives -1 for a character that is no hex digit.
        if (digits[i] < 0)
            return;
    }
    value = Color(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
}

void NamedStrings::Get(const QString &key, Date &value) const
{
    const QString text = Value(key);
    if (text.isEmpty())
        return;
    if (const std::optional<Date> d = Date::FromSQLText(text))
        value = *d;
}

void NamedStrings::Get(const QString &key, std::optional<Date> &value) const
{
    const QString text = Value(key);
    if (text.isEmpty())
        return;
    if (const std::optional<Date> d = Date::FromSQLText(text))
        value = *d;
}

void NamedStrings::Get(const QString &key, std::optional<QFileInfo> &value) const
{
    const QString text = Value(key);
    if (text.isEmpty())
        return;
    // The path is stored as Base64 of its UTF-8 bytes, which keeps a TAB or line end in a file
    // name out of the line format. Strict decoding makes a damaged text give nil rather than some
    // other path.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QString path = decoded ? QString::fromUtf8(*decoded) : QString();
    // A relative path would depend on the current working directory, so it counts as unresolved.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        value = std::nullopt;
    else
        value = QFileInfo(path);
}

void NamedStrings::Set(const QString &key, const QString &value)
{
    StoreList(key, QStringList{value});
}

void NamedStrings::Set(const QString &key, const QStringList &value)
{
    StoreList(key, value);
}

void NamedStrings::Set(const QString &key, bool value)
{
    // False becomes the empty text and so removes the key; the matching Get then leaves its
    // variable alone, which must therefore start as false.
    StoreList(key, QStringList{value ? QStringLiteral("true") : QString()});
}

void NamedStrings::Set(const QString &key, double value)
{
    StoreList(key, QStringList{NumberText(value)});
}

void NamedStrings::Set(const QString &key, const QList<double> &value)
{
    QStringList items;
    items.reserve(value.size());
    for (double d : value)
        items.append(NumberText(d));
    StoreList(key, items);
}

void NamedStrings::Set(const QString &key, const QList<qint64> &value)
{
    // Whole numbers travel as doubles, which are exact up to 2^53 in size.
    QList<double> numbers;
    numbers.reserve(value.size());
    for (qint64 n : value)
        numbers.append(double(n));
    Set(key, numbers);
}

void NamedStrings::Set(const QString &key, const QList<float> &value)
{
    QList<double> numbers;
    numbers.reserve(value.size());
    for (float n : value)
        numbers.append(double(n));
    Set(key, numbers);
}

void NamedStrings::Set(const QString &key, const Color &value)
{
    QString text;
    // Two hex digits per component: 200 is 12 * 16 + 8, so "C8". Components must lie in 0 to 255,
    // as 256 / 16 = 16 is already past the last digit.
    for (int component : {value.Red(), value.Green(), value.Blue()}) {
        text += kHexDigits.at(component / 16);
        text += kHexDigits.at(component % 16);
    }
    StoreList(key, QStringList{text});
}

void NamedStrings::Set(const QString &key, const Date &value)
{
    StoreList(key, QStringList{value.SQLDateTime()});
}

void NamedStrings::Set(const QString &key, const std::optional<Date> &value)
{
    // A nil date becomes the empty text, which removes the key.
    StoreList(key, QStringList{value ? value->SQLDateTime() : QString()});
}

void NamedStrings::Set(const QString &key, const std::optional<QFileInfo> &value)
{
    QString text;
    if (value)
        text = QString::fromLatin1(value->absoluteFilePath().toUtf8().toBase64());
    StoreList(key, QStringList{text});
}

void NamedStrings::SetWindowPos(const QString &key, const QWidget *window)
{
    if (!window)
        return;
    // geometry() leaves out the window frame, as does the setGeometry call in GetWindowPos, so
    // both sides measure from the same corner.
    const QRect g = window->geometry();
    Set(key + kWindowPosSuffix, QList<qint64>{g.x(), g.y(), g.width(), g.height()});
}

void NamedStrings::GetWindowPos(const QString &key, QWidget *window) const
{
    if (!window)
        return;
    QList<qint64> items;
    Get(key + kWindowPosSuffix, items);
    // Starts from the current rectangle, so a part that is not stored keeps its value. The bounds
    // keep a huge stored number from wrapping in the cast to int.
    QRect g = window->geometry();
    // Stored sizes are not applied: the window keeps its own.
    if (!items.isEmpty())
        g.moveLeft(static_cast<int>(qBound(qint64(INT_MIN), items.at(0), qint64(INT_MAX))));
    if (items.size() >= 2)
        g.moveTop(static_cast<int>(qBound(qint64(INT_MIN), items.at(1), qint64(INT_MAX))));
    if (!items.isEmpty())
        window->setGeometry(g);
}
