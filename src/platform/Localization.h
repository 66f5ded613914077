#pragma once

#include <QHash>
#include <QString>

// The localized-text lookup behind every localizable constant: the text of a
// key in a language, or the caller's default text.
//
// Translations are installed once at start-up, before any window asks for a
// text, and then never change during the run: menus and lists compare a text
// they receive with the same accessor's result, so a text must stay the same.
// No translation ships with the program; without one every lookup returns its
// default, and then a lookup costs little more than copying that default.
//
// Lookups take no lock (they run on worker threads too); installing replaces
// the whole set at once and keeps the replaced set alive, so a reader never
// sees one half-built.
class Localization {
public:
    // language -> (key -> text)
    using Translations = QHash<QString, QHash<QString, QString>>;

    // The text of `key` in `language` (an empty language: the current one);
    // `defaultText` unchanged when that language has none. A language with a
    // territory ("de_CH") falls back to its language alone ("de").
    static QString Lookup(const QString &key, const QString &defaultText, const QString &language = QString());

    // Reads every "<language>.json" of the folder, each a JSON object of key
    // and text members, and installs them; a file that cannot be read or is
    // not such an object is reported to the system log and left out. Returns
    // the number of languages installed (0 for a missing folder).
    static int LoadFolder(const QString &folder);

    // Installs a set of translations (the test seam); an empty set removes
    // them all.
    static void SetTranslations(const Translations &translations);

    // The language that an empty language code asks for: the one set here,
    // or the system's ("de_DE") when none is set.
    static void SetCurrentLanguage(const QString &language);
    static QString CurrentLanguage();
};
