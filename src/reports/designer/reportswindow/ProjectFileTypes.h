#pragma once

#include <QList>
#include <QString>

// One file type the program knows: what the open and save dialogs filter by.
struct FileType {
    QString Name;
    // Extensions with their leading dot, separated by ";".
    QString Extensions;
    QString MacType;
    QString MacCreator;
    QString MimeType;
    QString ConformsTo;
    bool Imported = false;

    // The dialogs' filter: "Name (*.ext1 *.ext2)".
    QString NameFilter() const;
};

// The file types registered at start-up: report files and plain text.
class ProjectFileTypes {
public:
    // Creates the two records (report type first); later calls change nothing.
    static void Register();
    static const FileType &ZadaruDesigner();
    static const FileType &Text();
    static const QList<FileType> &All();
};
