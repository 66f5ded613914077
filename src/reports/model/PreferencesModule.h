#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <QString>

// The report designer's own preference store and the locator of its folders:
// a table of named, typed values in memory, kept as one JSON file
// ("<application name> Preferences.json") in the designer's application-data
// folder, with the stored report pictures in its "Images" folder.
//
// The table is read from the file once per run, on the main thread, when the
// Reports window is first built (ReadPrefs); until then there is no table:
// GetPref gives nil, SetPref and WritePrefs raise NilObjectException. After
// that it may be read and changed from any thread (the schema reader of a
// report run reads the field-sorting choice on its worker): a mutex guards the
// table, and no lock is held while the keyring is asked or a message shown.
//
// The mail-server password ("ServerPassword") never goes into the file: it is
// kept through SecretStore and written there only when it changed. A file of
// an older version that still holds the password keeps that record until the
// keyring holds the password.
class PreferencesModule {
public:
    // One preference. Loaded from the file its value is always a text.
    class Pref : public Object {
    public:
        Pref() = default;
        Pref(const QString &name, const QString &type, const Variant &value) : Name(name), Type(type), Value(value) {}
        // From one element of the preference file: an object whose members
        // "name", "type" and "data" each hold a string, a number, true, false
        // or null. JSONException for anything else.
        explicit Pref(const JSONItemRef &item);

        QString Name;
        QString Type;  // as first stored: "String", "Boolean"/"boolean", "Integer", "Array"
        Variant Value;
    };

    struct WriteResult {
        bool ok = true;
        QString file;    // the preference file, when known
        QString reason;  // why it failed
        // The application-data folder was missing and the user was told so.
        bool systemError = false;
    };

    enum class FailureNotice {
        OncePerStreak,  // tell the user of the first failure after a success
        None,           // the caller tells the user itself
    };

    // ---- start-up and seams ----
    // The platform's application-data folder, in which the designer's folder
    // (named AppName) lives; handed in at start-up. Empty: there is none.
    static void SetApplicationDataFolder(const QString &folder);
    static QString ApplicationDataFolder();
    // The executable whose name gives AppName; empty: the running program.
    // Takes effect when the name is next computed (after Reset).
    static void SetExecutableFile(const QString &path);
    // Forgets the table, the computed name and what the keyring is known to
    // hold, as at the start of a run (the folder and executable stay).
    static void Reset();

    // ---- folders ----
    // The executable's file name without every ".exe" and ".debug" (any
    // case) and without a leading "Debug"; computed once (an empty result is
    // computed again).
    static QString AppName();
    // The folder AppName in the application-data folder, created when
    // missing. NilObjectException without an application-data folder;
    // IOException when it cannot be created or a file stands in its place
    // (the file is left alone).
    static QString AppDataDirectory();
    // The folder "Images" in AppDataDirectory, created the same way.
    static QString AppImageDirectory();
    // The preference file's path (it need not exist); empty after telling the
    // user that the application-data folder is missing.
    static QString GetPreferencesFile();

    // ---- the table ----
    static bool IsLoaded();
    // The value converted by its record's tag (letter case ignored): "String"
    // and "Array" a text, "Boolean" true only for true or a text "True" (any
    // case), "Integer" a 64-bit integer (a decimal text exactly, other values
    // through Val; one that fits no 64-bit integer gives nil). Nil for a name
    // not stored, another tag, or no table.
    static Variant GetPref(const QString &name);
    // Stores a value; an existing record (name in any case) keeps its name
    // and tag. Memory only, until the next WritePrefs.
    static void SetPref(const QString &name, const QString &type, const Variant &value);
    // Writes the whole table: the password to the keyring when it changed,
    // everything else to the file, replaced whole (never half-written). A
    // failure is logged and returned; the table keeps its contents.
    static WriteResult WritePrefs(FailureNotice notice = FailureNotice::OncePerStreak);
    // Fills the table from the file and the keyring, once per run. A file that
    // is not JSON, not an array (nor an empty {}), or has elements that are
    // not whole records gives the good records; it is copied aside before the
    // next write replaces it.
    static void ReadPrefs();

    // The keyring entry of the password.
    static QString PasswordKey();
};
