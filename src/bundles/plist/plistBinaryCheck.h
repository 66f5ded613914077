#pragma once

#include <QByteArray>
#include <QString>

// Walks a binary property list before the library parses it. The library
// trusts the file: it copies every shared object once per reference (a few
// hundred bytes can expand into gigabytes), follows reference cycles, recurses
// once per level of nesting and asserts on text holding U+0000. The walk reads
// the trailer, the offset table and every reachable object once, so its time
// is linear in the size of the file.
class plistBinaryCheck {
public:
    // Most nodes the expanded tree may hold (keys and values alike).
    static constexpr qint64 MaxNodes = 200000;
    // Most bytes of text and data the expanded tree may hold.
    static constexpr qint64 MaxPayload = 64 * 1024 * 1024;

    // An empty text when the list is safe to parse; otherwise why it is not.
    // maxContainers: most dictionaries and arrays the expanded tree may hold.
    static QString Problem(const QByteArray &bytes, int maxDepth, int maxContainers);
};
