#pragma once

#include "bundles/plist/plistDict.h"

#include <QString>
#include <QStringList>

// One property-list file held in memory: the lines before the root
// dictionary's entries, kept so that a save writes them back unchanged, and
// the tree of nodes under `root`. XML lists are read with an XML reader;
// binary lists are read and written in memory.
//
// A load never raises: a missing file, a file that is not a property list,
// one too large or nested too deeply leave `error` set, a message in
// `errorMessage` and an empty `root`. A save is atomic: the old file stays
// whole until the new one is complete, and a save that cannot be done keeps
// it and reports the failure.
class plist {
public:
    explicit plist(const QString &file);
    plist(const QString &file, const QString &fallbackFile);
    ~plist();
    plist(const plist &) = delete;
    plist &operator=(const plist &) = delete;

    void Load(const QString &file, const QString &fallbackFile);
    void Save();
    void Save(bool cleanup);
    // Binary lists are converted in memory, so there is no copy to remove.
    void Cleanup();

    bool Find(const QString &searchText);
    bool FindNext(const QString &searchText);
    void ClearSearch(plistDict *node);
    void Dump();

    // The four lines a document without a file of its own starts with.
    static QStringList StandardHeaders();

    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;

    // When set, every error a node records is also written to the system log.
    bool debug = false;
    bool error = false;
    QString errorMessage;
    // Why the last load did not read the file, in words for whoever wrote it
    // ("is not a property list: ..."), to follow the file's name; empty when
    // it was read.
    QString readProblem;
    plistDictRef foundDict;
    QString foundKey;
    QString foundType;
    QString foundValue;
    QStringList headers;
    bool isBinary = false;
    // False when the file needed the lenient read (a stray "&" or an unknown
    // entity taken literally).
    bool wellFormed = true;
    QString org;
    plistDictRef root;
    QString savePath;
    // Dictionaries and arrays read so far by the current load.
    int containersRead = 0;

private:
    bool ReadStructure(plistDict *node, const QString &searchText, const QString &mode);
    bool ReadXml(const QString &text, const QString &source);
    bool ParseXml(const QString &text, QString *problem);
    void Refuse(const QString &source, const QString &message, const QString &problem);

    QString lastSearch;
    // The file exists but was not read as a property list: saving over it
    // would lose what it holds.
    bool m_unreadable = false;
};
