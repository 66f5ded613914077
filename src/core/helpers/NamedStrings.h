#pragma once

#include "platform/Color.h"
#include "platform/Date.h"
#include "platform/Dictionary.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// A store of named texts with typed accessors, read from and written to a
// plain text file of "key TAB value" lines. Keys ignore letter case and keep
// the spelling they were first stored with. Every typed Set turns its value
// into text; every typed Get turns it back and leaves the caller's variable
// alone when the key is absent or holds the empty text (the text Gets take
// an empty text as a value).
//
// A value stored through Set never holds a TAB, CR or LF of its own: list
// items are joined by TAB, and an item that would break the line format is
// left out (and the key and the reason are logged, never the value, which
// may be a credential).
class NamedStrings {
public:
    // Reads the file when one is given; an unreadable file gives an empty store.
    explicit NamedStrings(const std::optional<QFileInfo> &file = std::nullopt);

    // The file last given to Read or Save; Save without a file writes to it.
    std::optional<QFileInfo> LastFileUsed;

    // Drops every entry by letting go of the dictionary: one taken from Items
    // before keeps the old entries and is no longer the store's.
    void Clear();
    // Removes the key.
    void Clear(const QString &key);

    // The entry dictionary itself (key text to value text), created on first use.
    DictionaryRef Items();

    // Empties the store, remembers the file, then takes in its lines. False
    // when there is no file or it cannot be opened; the store stays empty.
    bool Read(const std::optional<QFileInfo> &file);

    // Writes every entry to the file, or to LastFileUsed without one, through a
    // temporary file renamed into place, so a crash or a full disk never
    // leaves a cut-off file. True when the file was written. A failure is shown
    // once per streak of failures (the settings save at every capture tick);
    // nothing throws. With neither file nor LastFileUsed nothing happens.
    // showFailure false: the failure goes to the system log only (nobody is
    // there to answer a box as the session ends).
    bool Save(const std::optional<QFileInfo> &file = std::nullopt, bool showFailure = true);

    // The stored text, also when empty; otherwise defaultValue.
    QString Get(const QString &key, const QString &defaultValue) const;

    void Get(const QString &key, QString &value) const;
    void Get(const QString &key, QStringList &value) const;
    void Get(const QString &key, bool &value) const;
    void Get(const QString &key, double &value) const;
    void Get(const QString &key, qint64 &value) const;
    void Get(const QString &key, int &value) const;
    void Get(const QString &key, QList<double> &value) const;
    void Get(const QString &key, QList<qint64> &value) const;
    void Get(const QString &key, Color &value) const;
    // The caller's date is changed in place; a nil one is created first.
    void Get(const QString &key, Date &value) const;
    void Get(const QString &key, std::optional<Date> &value) const;
    // Nil when the stored reference cannot be resolved.
    void Get(const QString &key, std::optional<QFileInfo> &value) const;

    void Set(const QString &key, const QString &value);
    void Set(const QString &key, const char *value) { Set(key, QString::fromUtf8(value)); }
    void Set(const QString &key, const QStringList &value);
    // False removes the key.
    void Set(const QString &key, bool value);
    void Set(const QString &key, double value);
    // Integers are stored through the Double form.
    void Set(const QString &key, int value) { Set(key, double(value)); }
    void Set(const QString &key, qint64 value) { Set(key, double(value)); }
    void Set(const QString &key, const QList<double> &value);
    void Set(const QString &key, const QList<qint64> &value);
    void Set(const QString &key, const QList<float> &value);
    void Set(const QString &key, const Color &value);
    void Set(const QString &key, const Date &value);
    void Set(const QString &key, const std::optional<Date> &value);
    void Set(const QString &key, const std::optional<QFileInfo> &value);

    // A window's left, top, width and height under key + "_LeftTopWidthHeight";
    // restoring applies left and top only, the window keeps its size.
    void SetWindowPos(const QString &key, const QWidget *window);
    void GetWindowPos(const QString &key, QWidget *window) const;

private:
    static QString Separator();
    QString Value(const QString &key) const;
    bool Has(const QString &key) const;
    // Stores a list of texts: see the list rule in the .cpp.
    void StoreList(const QString &key, const QStringList &items);

    DictionaryRef _Items;
    bool m_saveFailing = false;
};
