#pragma once

#include <QByteArray>

class plist;
class plistDict;

// Binary property lists, read and written in memory. Dates are seconds since
// 1 January 2001 in UTC, held in 32 bits; the date fields of the stored text
// are taken as UTC both ways. Data entries hold Base64 text in the tree and
// bytes in the file.
class plistBinary {
public:
    // Fills the empty root from the bytes. Throws RuntimeException when the
    // bytes are no binary property list with a dictionary at the top, or nest
    // deeper than a node may.
    static void Read(const QByteArray &bytes, plistDict &root, plist *document);
    // Throws IOException for an entry the binary form cannot hold (a date out
    // of its range, invalid Base64, a number text that is no number, an
    // unknown type); nothing is written then.
    static QByteArray Write(const plistDict &root);
};
