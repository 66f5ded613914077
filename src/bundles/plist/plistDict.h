#pragma once

#include "bundles/plist/plistMap.h"
#include "platform/Color.h"
#include "platform/Date.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QTextStream;
class QWidget;
class QXmlStreamReader;
class plist;
class plistDict;

using plistDictRef = std::shared_ptr<plistDict>;

// One dictionary or array of a property list held in memory. Every scalar
// entry is kept as a value text with a type name under its key; every nested
// dictionary or array is a child node of its own, registered under the same
// key. Array items are keyed by their position in decimal ("0", "1", ...).
//
// Operations do not raise for bad input: they record the failure on the
// node's document (error and errorMessage) and give a fallback result. Only
// misuse that would otherwise mean a missing object or entry raises one of
// the platform's exceptions (a missing key for GetType or Remove, a date or
// window that is absent, a child asked for where a plain value stands).
class plistDict : public std::enable_shared_from_this<plistDict> {
public:
    plistDict();
    ~plistDict();
    plistDict(const plistDict &) = delete;
    plistDict &operator=(const plistDict &) = delete;

    // -- structure --------------------------------------------------------
    QString AbsolutePath();
    bool AddArray(const QString &key);
    void AddChild(const QString &key);
    bool CheckArray();
    // 2: no entry; 1: the entry has this type; 0: another type (recorded).
    int CheckType(const QString &key, const QString &type);
    // The child under key, added as an empty dictionary when there is none.
    // Throws TypeMismatchException when a plain value holds the key.
    plistDictRef child(const QString &key);
    plistDictRef index(qint64 position) const;
    int count() const;
    bool Exists(const QString &key) const;
    // Throws KeyNotFoundException for a key the node does not hold.
    QString GetType(const QString &key) const;

    // -- typed appends to an array node -------------------------------------
    void AppendArray();
    void AppendBoolean(bool value);
    void AppendColor(const Color &value);
    void AppendData(const QString &text);
    void AppendDate(const std::optional<Date> &value);
    void AppendDict();
    void AppendDouble(double value);
    void AppendInteger(qint64 value);
    void AppendList(const QStringList &list, qint64 first, qint64 last);
    void AppendListbox(QTableWidget *listBox);
    void AppendPopup(QComboBox *popupMenu);
    void AppendString(const QString &text);
    void AppendWindow(QWidget *window);

    // -- typed values ---------------------------------------------------------
    // A getter whose key is missing first stores its default under it.
    QString GetValue(const QString &key, const QString &fallback = QString());
    QString GetString(const QString &key, const QString &fallback = QString());
    QString GetData(const QString &key, const QString &fallback = QString());
    bool GetBoolean(const QString &key, bool fallback = true);
    qint64 GetInteger(const QString &key, qint64 fallback = 0);
    double GetDouble(const QString &key, double fallback = 0);
    double GetReal(const QString &key, double fallback = 0);
    std::optional<Date> GetDate(const QString &key);
    std::optional<Date> GetDate(const QString &key, const std::optional<Date> &fallback);
    Color GetColor(const QString &key, const Color &fallback = Color());
    void GetWindow(const QString &key, QWidget *window);

    void SetString(const QString &key, const QString &value);
    void SetData(const QString &key, const QString &value);
    void SetBoolean(const QString &key, bool value);
    void SetInteger(const QString &key, double value);
    void SetDouble(const QString &key, double value);
    void SetReal(const QString &key, double value);
    void SetDate(const QString &key, const std::optional<Date> &value);
    void SetColor(const QString &key, const Color &value);
    void SetWindow(const QString &key, QWidget *window);

    void SetError(bool isError, const QString &message);
    bool TypeOK(const QString &key);
    static QString MakeTwo(qint64 n);

    // -- string lists ---------------------------------------------------------
    void SetList(const QString &key, const QStringList &list, qint64 first, qint64 last);
    void GetList(const QString &key, QStringList &list, qint64 base);

    // -- control state ----------------------------------------------------------
    void SetCheckbox(QCheckBox *checkBox);
    void GetCheckbox(QCheckBox *checkBox);
    void SetRadio(QRadioButton *radioButton);
    void GetRadio(QRadioButton *radioButton);
    void SetEditField(QLineEdit *editField);
    void GetEditField(QLineEdit *editField);
    void SetStaticText(QLabel *staticText);
    void GetStaticText(QLabel *staticText);
    void SetListbox(QTableWidget *listBox);
    void GetListbox(QTableWidget *listBox, bool select);
    void SetPopup(QComboBox *popupMenu);
    void GetPopup(QComboBox *popupMenu, bool select);

    // -- editing and cursor -----------------------------------------------------
    // By key; in an array node a key that is a whole decimal number is the
    // item's position. Throws KeyNotFoundException for a missing key.
    void Remove(const QString &key);
    // By position; only an array node has positions.
    void Remove(qint64 position);
    void Rename(const QString &oldKey, const QString &newKey);
    void Move(const QString &key, plistDict *target);
    void Move(const QString &key, plistDict *target, bool removeSource, const QString &newKey);
    void Copy(const QString &key, plistDict *target);
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    QString CurrentKey();

    // -- text ---------------------------------------------------------------------
    static QString BracketsToCode(const QString &text);
    static QString CodeToBrackets(const QString &text);
    static QString StripAll(const QString &text);
    // The stored date text "YYYY-MM-DDTHH:MM:SSZ" of a date's own fields, and
    // back; the time part is optional, the day must exist.
    static QString DateToText(const Date &date);
    static std::optional<Date> ParseDateText(const QString &text);

    // Reads the content of the container whose start tag the reader has just
    // read, up to its end tag. With read false the node is only reset and the
    // reader is not touched (it may be null). Throws RuntimeException for
    // nesting beyond MaxDepth.
    void Load(QXmlStreamReader *reader, const QString &name, bool isArray, plistDict *parent,
              plist *document, bool read);
    // Writes the node's entries, one element per line, indented by level
    // tabs. Throws IOException for a key or value XML cannot carry.
    void Write(QTextStream &stream, int level) const;
    // Appends the node's rendering to the clipboard's text.
    void Dump(int level) const;
    QString DumpText(int level) const;

    static constexpr int MaxDepth = 256;
    // Most dictionaries and arrays a file may hold: each becomes a node with
    // indexes of its own, kilobytes apiece, and a manifest holds dozens.
    static constexpr int MaxContainers = 1000;

    // -- data ---------------------------------------------------------------------
    qint64 currentIndex = 0;
    bool eof = false;
    qint64 indexOf = -1;
    bool isArray = false;
    QString name;
    plistDict *parent = nullptr;
    plistMap<bool> searched;
    plistMap<QString> types;
    plistMap<QString> values;

protected:
    // Position 0 of both lists is a placeholder, so children start at 1.
    std::vector<plistDictRef> children;
    QStringList childrenNames;
    plist *rootClass = nullptr;

private:
    friend class plist;
    friend class plistBinaryAccess;

    plistDictRef NewChild(const QString &key, bool array);
    plistDictRef PutChild(const QString &key, bool array);
    int ChildPosition(const QString &key) const;
    bool RoomForChild();
    void DropChild(const QString &key);
    void Detach();
    void LinkDocument(plist *document);
    // Stores a scalar with no check, keeping the key's place.
    void StoreScalar(const QString &key, const QString &type, const QString &value);
    bool AppendScalar(const QString &type, const QString &value);
    void SetControlList(const QString &key, const QString &text, const QStringList &rows,
                        const QList<QStringList> &cells, int columns);
    bool CopyEntryTo(const QString &key, plistDict *target, const QString &targetName);
    void LoadEntries(QXmlStreamReader &reader, int depth);
    void LoadValue(QXmlStreamReader &reader, const QString &key, int depth);
    void WriteEntries(QString &out, int level, bool dump) const;
    QString BuildPath(plistDict *ancestor);
    int Depth() const;

    QString path;
    mutable QHash<QString, int> m_childIndex;
    mutable bool m_childIndexValid = false;
};
