/*
 * Loads a property list into a tree of plistDict nodes under root, searches that tree and writes
 * it back. Load sends data starting with "bplist" to plistBinary and everything else to ParseXml,
 * with a second, more lenient attempt when XML fails. Unusable input goes through Refuse, which
 * leaves an empty root and a flag that stops Save from overwriting the file. isBinary and headers
 * carry the format from loading to saving. Find clears the search marks kept in the nodes, and
 * FindNext relies on them to move on.
 */
#include "bundles/plist/plist.h"

#include "bundles/plist/plistBinary.h"
#include "platform/CheckedSaveFile.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Manifests written by hand hold a raw "&" or an HTML entity such as
// "&nbsp;"; they loaded before, so the second read takes such an "&" as the
// character itself.
QString EscapeStrayAmpersands(const QString &text)
{
    // Only the five names XML predefines and numeric references pass. "a & b &lt; c" becomes "a
    // &amp; b &lt; c", and "&nbsp;" becomes "&amp;nbsp;", which reads back as the text "&nbsp;".
    static const QRegularExpression entity(
        QStringLiteral("^&(?:amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);"));
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && !entity.match(text.mid(i, 16)).hasMatch())
            out += QStringLiteral("&amp;");
        else
            out += text.at(i);
    }
    return out;
}

QString TooLarge()
{
    return QStringLiteral("is larger than a property list may be (%1 MiB)")
        .arg(plist::MaxFileSize / (1024 * 1024));
}

}  // namespace

plist::plist(const QString &file)
{
    Load(file, QString());
}

plist::plist(const QString &file, const QString &fallbackFile)
{
    Load(file, fallbackFile);
}

// Nodes are held by shared pointers and may outlive this object, so they must not keep pointing to
// it.
plist::~plist()
{
    if (root)
        root->LinkDocument(nullptr);
    if (foundDict)
        foundDict->LinkDocument(nullptr);
}

// The lines end with the opening <dict> of the root, since Save adds only the entries and the
// closing tags.
QStringList plist::StandardHeaders()
{
    return {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
            QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
            QStringLiteral("<plist version=\"1.0\">"),
            QStringLiteral("<dict>")};
}

// problem goes to the log and readProblem, message to errorMessage. The fresh root discards
// whatever a failed read had already put into the tree.
void plist::Refuse(const QString &source, const QString &message, const QString &problem)
{
    SystemLog::Write(source + QLatin1Char(' ') + problem);
    readProblem = problem;
    error = true;
    errorMessage = message;
    if (root)
        root->LinkDocument(nullptr);
    root = std::make_shared<plistDict>();
    m_unreadable = true;
}

void plist::Load(const QString &file, const QString &fallbackFile)
{
    if (file.isEmpty())
        throw NilObjectException(QStringLiteral("The property-list file is nil"));
    if (root)
        root->LinkDocument(nullptr);
    root = std::make_shared<plistDict>();
    // Stays the requested file even when the fallback is read, so saving never writes to the
    // fallback.
    savePath = file;
    headers.clear();
    isBinary = false;
    wellFormed = true;
    org.clear();
    readProblem.clear();
    m_unreadable = false;

    QString source = file;
    if (!QFileInfo::exists(file) && !fallbackFile.isEmpty())
        source = fallbackFile;
    const QFileInfo info(source);
    if (!info.exists()) {
        // A missing file sets error but not m_unreadable, so a new list can still be filled and
        // saved under this path.
        error = true;
        errorMessage = info.absoluteFilePath() + QStringLiteral(" does not exist");
        readProblem = QStringLiteral("does not exist");
        headers = StandardHeaders();
        root->Load(nullptr, QStringLiteral("root"), false, nullptr, this, false);
        return;
    }
    if (info.size() > MaxFileSize) {
        Refuse(source, QStringLiteral("File too large: ") + info.absoluteFilePath(), TooLarge());
        return;
    }
    QFile in(source);
    if (!info.isFile()) {
        Refuse(source, QStringLiteral("Not a plist file"), QStringLiteral("is not a file"));
        return;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        Refuse(source, QStringLiteral("Not a plist file"),
            QStringLiteral("cannot be read: ") + in.errorString());
        return;
    }
    // Sized by the file, not the limit: every manifest is read at start-up.
    QByteArray bytes = in.read(info.size() + 1);
    // The first read asks for one byte more than the reported size; getting it means the file has
    // grown. The total stops at MaxFileSize + 1, just enough for the check below to notice the
    // excess.
    if (bytes.size() > info.size())
        bytes += in.read(MaxFileSize + 1 - bytes.size());
    in.close();
    if (bytes.size() > MaxFileSize) {
        Refuse(source, QStringLiteral("File too large: ") + info.absoluteFilePath(), TooLarge());
        return;
    }

    if (bytes.left(6).compare("bplist", Qt::CaseInsensitive) == 0) {
        isBinary = true;
        org = source;
        try {
            plistBinary::Read(bytes, *root, this);
        } catch (const RuntimeException &e) {
            Refuse(source,
                e.Message().startsWith(QStringLiteral("The property list is nested"))
                    ? e.Message()
                    : QStringLiteral("Not a plist file"),
                QStringLiteral("is not a readable binary property list: ") + e.Message());
            return;
        }
        // Save does not use these for a binary list, but Dump does.
        headers = StandardHeaders();
        return;
    }

    QString text = QString::fromUtf8(bytes);
    // A mark left here would end up in the first header line and be written back by Save.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString problem;
    if (ParseXml(text, &problem))
        return;
    // Escaping ampersands cannot make the nesting shallower, so a second attempt would be
    // pointless.
    if (!problem.startsWith(QStringLiteral("The property list is nested"))) {
        const QString lenient = EscapeStrayAmpersands(text);
        // An unchanged text would only fail again. If the second attempt fails too, its reason
        // replaces the first one in problem.
        if (lenient != text && ParseXml(lenient, &problem)) {
            wellFormed = false;
            SystemLog::Write(source + QStringLiteral(" is not well-formed XML; stray \"&\" were read as text"));
            return;
        }
    }
    Refuse(source,
        problem.startsWith(QStringLiteral("The property list is nested"))
            ? problem
            : QStringLiteral("Not a plist file"),
        QStringLiteral("is not a property list: ") + problem);
}

// Reads the text up to the end of the root dictionary; what follows it is not
// looked at. False with the reason in problem when the text is no property
// list.
bool plist::ParseXml(const QString &text, QString *problem)
{
    // Each attempt starts with a new tree, so entries from a failed first attempt do not mix with
    // the second.
    if (root)
        root->LinkDocument(nullptr);
    root = std::make_shared<plistDict>();
    headers.clear();
    containersRead = 0;
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement() || !TextEquals(reader.name().toString(), QStringLiteral("plist"))) {
        *problem = reader.hasError() ? reader.errorString() : QStringLiteral("the root element is not <plist>");
        return false;
    }
    if (!reader.readNextStartElement() || !TextEquals(reader.name().toString(), QStringLiteral("dict"))) {
        *problem = reader.hasError() ? reader.errorString() : QStringLiteral("<plist> does not hold a <dict>");
        return false;
    }
    // Keeps everything up to and including the root's <dict> tag, so the declaration, doctype and
    // comments survive a save.
    QString head = text.left(int(reader.characterOffset()));
    // An empty root written as "<dict/>" gets its entries written after it.
    if (head.endsWith(QStringLiteral("/>")))
        head = head.chopped(2) + u'>';
    const QStringList lines = head.split(u'\n');
    for (QString line : lines) {
        // Save ends each header line with "\n" itself, so a kept "\r" would leave mixed line ends.
        if (line.endsWith(u'\r'))
            line.chop(1);
        headers.append(line);
    }
    try {
        root->Load(&reader, QStringLiteral("root"), false, nullptr, this, true);
    } catch (const RuntimeException &e) {
        *problem = e.Message();
        return false;
    }
    // The stream reader records malformed XML without throwing, so it has to be asked after the
    // load.
    if (reader.hasError()) {
        *problem = QStringLiteral("%1 (line %2, column %3)")
                       .arg(reader.errorString())
                       .arg(reader.lineNumber())
                       .arg(reader.columnNumber());
        return false;
    }
    return true;
}

void plist::Save()
{
    Save(false);
}

void plist::Save(bool cleanup)
{
    if (m_unreadable) {
        error = true;
        errorMessage = QStringLiteral("Not saved: ") + savePath + QStringLiteral(" was not read as a property list");
        return;
    }
    // The whole output is built in memory before the file is opened, so an exception while writing
    // the tree leaves the file on disk untouched.
    QByteArray bytes;
    try {
        if (isBinary) {
            bytes = plistBinary::Write(*root);
        } else {
            QString text;
            for (const QString &line : headers)
                text += line + u'\n';
            root->WriteEntries(text, 1, false);
            text += QStringLiteral("</dict>\n</plist>\n");
            bytes = text.toUtf8();
        }
    } catch (const RuntimeException &e) {
        error = true;
        errorMessage = e.Message();
        return;
    }
    CheckedSaveFile out(savePath);
    if (!out.Open()) {
        error = true;
        errorMessage = QStringLiteral("Could not open file for saving");
        return;
    }
    if (!out.Write(bytes) || !out.Commit()) {
        error = true;
        errorMessage = QStringLiteral("Could not save ") + savePath + QStringLiteral(": ") + out.ErrorString();
        return;
    }
    if (cleanup)
        Cleanup();
}

void plist::Cleanup()
{
}

bool plist::Find(const QString &searchText)
{
    foundDict.reset();
    foundKey.clear();
    foundValue.clear();
    foundType.clear();
    ClearSearch(root.get());
    lastSearch = searchText;
    return ReadStructure(root.get(), searchText, QStringLiteral("valueSearch"));
}

// Walks from the root again and skips hits already marked. If "ab" matches two values, Find gives
// the first, FindNext the second, and another FindNext returns false with the found fields still
// on the second.
bool plist::FindNext(const QString &searchText)
{
    if (!TextEquals(searchText, lastSearch)) {
        ClearSearch(root.get());
        lastSearch = searchText;
    }
    return ReadStructure(root.get(), searchText, QStringLiteral("valueSearch"));
}

void plist::ClearSearch(plistDict *node)
{
    if (!node)
        throw NilObjectException(QStringLiteral("The node is nil"));
    const int n = node->count();
    for (int i = 0; i < n; ++i) {
        const QString key = node->types.Key(i);
        const QString type = node->types.ValueAt(i);
        if (TextEquals(type, QStringLiteral("dict")) || TextEquals(type, QStringLiteral("array")))
            ClearSearch(node->child(key).get());
        else
            node->searched.Set(key, false);
    }
}

// Searches depth first and moves each visited node's own cursor, so a caller stepping through the
// same node loses its place.
bool plist::ReadStructure(plistDict *node, const QString &searchText, const QString &mode)
{
    node->MoveFirst();
    while (!node->eof) {
        const QString key = node->CurrentKey();
        if (node->eof)
            break;
        const QString type = node->GetType(key);
        if (TextEquals(type, QStringLiteral("dict")) || TextEquals(type, QStringLiteral("array"))) {
            if (ReadStructure(node->child(key).get(), searchText, mode))
                return true;
        } else {
            const QString value = node->GetValue(key);
            // An empty search text is contained in every value, so it matches each entry in turn.
            const bool match = (TextEquals(mode, QStringLiteral("valueSearch"))
                                && value.contains(searchText, Qt::CaseInsensitive))
                               || (TextEquals(mode, QStringLiteral("keySearch"))
                                   && key.contains(searchText, Qt::CaseInsensitive));
            if (match) {
                if (!node->searched.HasKey(key))
                    node->searched.Set(key, false);
                if (!node->searched.Value(key)) {
                    // The shared pointer keeps the node alive even if it is later removed from the
                    // tree.
                    foundDict = node->shared_from_this();
                    foundKey = key;
                    foundType = type;
                    foundValue = value;
                    node->searched.Set(key, true);
                    return true;
                }
            }
        }
        node->MoveNext();
    }
    return false;
}

// Gives XML text for a binary list as well, and unlike Save it also runs after a refused load.
void plist::Dump()
{
    QString text;
    for (const QString &line : headers)
        text += line + u'\r';
    text += root->DumpText(1);
    text += QStringLiteral("</dict>\r</plist>\r");
    QGuiApplication::clipboard()->setText(text);
}
