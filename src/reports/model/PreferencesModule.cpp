/*
 * Keeps named settings in memory and saves them as a JSON array in the application's data folder,
 * while the record called ServerPassword goes to the keyring. ReadPrefs must fill the table first:
 * without it SetPref and WritePrefs throw, and GetPref answers Nil. WritePrefs copies the table
 * under g_mutex, stores a changed password, then writes the file from the copy under g_fileMutex,
 * so readers need not wait for the disk. Generation numbers keep an older copy from replacing a
 * newer one. A file that did not read cleanly is copied aside before it is replaced.
 */
#include "reports/model/PreferencesModule.h"

#include "platform/CheckedSaveFile.h"
#include "platform/Dictionary.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/SecretStore.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <optional>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("ServerPassword");

// Everything below is guarded by g_mutex, which is never held while the
// keyring is asked, a message shown or a file written.
std::mutex g_mutex;
QString g_appDataFolder;
QString g_executable;
// Worked out on first use and then kept, so a later SetExecutableFile has no effect on it until
// Reset.
QString g_appName;
DictionaryRef g_table;  // name -> Pref; null until ReadPrefs
// What the keyring holds for the password, as far as this run knows.
std::optional<QString> g_secretHeld;
// The password record of an older file, written back as read until the
// keyring holds the password, so that it is never lost.
JSONItemRef g_legacyPassword;
// The file read could not be read whole: keep a copy before replacing it.
bool g_keepBadFile = false;
// Set once a failed save has been shown to the user, and cleared by the next save that succeeds.
bool g_failureShown = false;
quint64 g_generation = 0;

// Writing the file: one at a time, the newest table last.
std::mutex g_fileMutex;
// Guarded by g_fileMutex, not g_mutex. Where both are held, in writeFile and Reset, g_fileMutex is
// taken first; taking them the other way round could deadlock.
quint64 g_writtenGeneration = 0;

QString ensureFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        throw IOException(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(path)));
    if (!info.exists()) {
        if (!QDir().mkpath(path))
            throw IOException(QStringLiteral("The folder %1 could not be created").arg(QDir::toNativeSeparators(path)));
        // Applies just to the folder created here; one that already exists keeps its permissions.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path;
}

// A record's value as the file keeps it: a text, a Boolean or a number as
// the caller gave it; anything else as its text.
Variant fileValue(const Variant &v)
{
    switch (v.GetType()) {
    case Variant::Type::Nil:
    case Variant::Type::Boolean:
    case Variant::Type::Int32:
    case Variant::Type::Int64:
    case Variant::Type::Double:
    case Variant::Type::String: return v;
    default:
        try {
            return v.StringValue();
        } catch (const RuntimeException &) {
            // A value that has no text form is written as Nil, so one such record does not stop
            // the rest from being saved.
            return Variant();
        }
    }
}

// Nil counts as 0 here, while nullopt means the value has no integer form, which GetPref turns
// into Nil.
std::optional<qint64> integerOf(const Variant &v)
{
    switch (v.GetType()) {
    case Variant::Type::Nil: return 0;
    case Variant::Type::Boolean: return v.BooleanValue() ? 1 : 0;
    case Variant::Type::Int32:
    case Variant::Type::Int64: return v.Int64Value();
    case Variant::Type::Double: return TryToInt64(v.DoubleValue());
    case Variant::Type::String: {
        bool ok = false;
        // Whole numbers are parsed exactly first, so long ones lose no digits; text such as "12.7"
        // does not parse and goes on to Val.
        const qint64 exact = v.StringValue().trimmed().toLongLong(&ok, 10);
        if (ok)
            return exact;
        return TryToInt64(Val(v.StringValue()));
    }
    default: return std::nullopt;
    }
}

// Of the texts only "True" counts as true, so "1" and "yes" read as false; a number is true when
// it is not zero.
bool booleanOf(const Variant &v)
{
    switch (v.GetType()) {
    case Variant::Type::Boolean: return v.BooleanValue();
    case Variant::Type::String: return TextEquals(v.StringValue(), QStringLiteral("True"));
    case Variant::Type::Int32:
    case Variant::Type::Int64:
    case Variant::Type::Double: return v.DoubleValue() != 0;
    default: return false;
    }
}

// Reduces a plain member to text, so a record read from the file holds a text value whatever its
// JSON type. GetPref converts it back by the record's type tag: a JSON true becomes "True" here,
// which booleanOf recognises.
QString memberText(const JSONItemRef &item, const QString &member)
{
    if (!item->HasName(member))
        throw JSONException(QStringLiteral("the member \"%1\" is missing").arg(member));
    const Variant v = item->Value(member);
    switch (v.GetType()) {
    case Variant::Type::Nil: return QString();
    case Variant::Type::Boolean: return v.BooleanValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Variant::Type::Int32:
    case Variant::Type::Int64:
    case Variant::Type::Double:
    case Variant::Type::String: return v.StringValue();
    default: throw JSONException(QStringLiteral("the member \"%1\" is not a plain value").arg(member));
    }
}

// The table's state at one moment, detached so that the keyring and the file can be handled
// without g_mutex.
struct Snapshot {
    std::vector<std::shared_ptr<PreferencesModule::Pref>> records;  // copies
    std::optional<QString> password;
    JSONItemRef legacyPassword;
    bool keepBadFile = false;
    quint64 generation = 0;
};

Snapshot takeSnapshot()
{
    std::lock_guard lock(g_mutex);
    if (!g_table)
        throw NilObjectException(QStringLiteral("The designer preferences have not been read"));
    Snapshot s;
    for (int i = 0; i < g_table->Count(); ++i) {
        const auto pref = g_table->ValueAt(i).ObjectAs<PreferencesModule::Pref>();
        // A Nil password becomes an empty text, which still counts as a password to store;
        // s.password stays unset only when the table has no such record. Either way it is kept out
        // of the records bound for the file.
        if (TextEquals(pref->Name, kPassword))
            s.password = pref->Value.IsNil() ? QString() : fileValue(pref->Value).StringValue();
        else
            s.records.push_back(std::make_shared<PreferencesModule::Pref>(*pref));
    }
    // The older file's record stays only while the keyring lacks the password.
    if (!g_secretHeld)
        s.legacyPassword = g_legacyPassword;
    s.keepBadFile = g_keepBadFile;
    // Numbered under the same lock as the copying, so a higher number means a later state of the
    // table.
    s.generation = ++g_generation;
    return s;
}

// Finds the first free name, so earlier kept copies are not overwritten: ".unreadable", then
// ".unreadable-2", ".unreadable-3" and so on.
QString asideName(const QString &file)
{
    QString aside = file + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = file + QStringLiteral(".unreadable-%1").arg(n);
    return aside;
}

// Writes the snapshot's records to the file; the reason when that failed.
std::optional<QString> writeFile(const QString &file, const Snapshot &s)
{
    JSONItem array;
    for (const auto &pref : s.records) {
        auto element = JSONItem::NewObject();
        element->SetValue(QStringLiteral("name"), pref->Name);
        element->SetValue(QStringLiteral("type"), pref->Type);
        element->SetValue(QStringLiteral("data"), fileValue(pref->Value));
        array.Append(element);
    }
    if (s.legacyPassword)
        array.Append(s.legacyPassword);
    JSONWriteOptions options;
    options.pretty = true;
    const QByteArray bytes = array.ToString(options).toUtf8();

    std::lock_guard lock(g_fileMutex);
    // Saves can reach this lock out of order. If snapshot 7 was written while 6 waited, 6 stops
    // here and reports success, since the disk holds the later state.
    if (s.generation < g_writtenGeneration)
        return std::nullopt;  // a newer table is on disk already
    if (s.keepBadFile && QFileInfo::exists(file)) {
        const QString aside = asideName(file);
        // Returning before the write leaves the original in place when no copy of it could be
        // made.
        if (!QFile::copy(file, aside))
            return QStringLiteral("The unreadable file could not be kept as %1; it was not replaced")
                .arg(QDir::toNativeSeparators(aside));
        SystemLog::Write(QStringLiteral("Designer preferences: the unreadable file was kept as %1").arg(aside));
        std::lock_guard tableLock(g_mutex);
        g_keepBadFile = false;
    }
    QString reason;
    if (!CheckedSaveFile::WriteWhole(file, bytes, &reason))
        return reason;
    // Moved on only after a successful write, so a failed one does not make an older waiting
    // snapshot skip its turn.
    g_writtenGeneration = s.generation;
    return std::nullopt;
}

}  // namespace

// ---- Pref ----

PreferencesModule::Pref::Pref(const JSONItemRef &item)
{
    if (!item || !item->IsObject())
        throw JSONException(QStringLiteral("an element is not an object"));
    Name = memberText(item, QStringLiteral("name"));
    Type = memberText(item, QStringLiteral("type"));
    Value = memberText(item, QStringLiteral("data"));
    // A missing name has already thrown in memberText; this catches one that is present but empty
    // or null.
    if (Name.isEmpty())
        throw JSONException(QStringLiteral("an element has no name"));
}

// ---- start-up and seams ----

void PreferencesModule::SetApplicationDataFolder(const QString &folder)
{
    std::lock_guard lock(g_mutex);
    g_appDataFolder = folder;
}

QString PreferencesModule::ApplicationDataFolder()
{
    std::lock_guard lock(g_mutex);
    return g_appDataFolder;
}

void PreferencesModule::SetExecutableFile(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_executable = path;
}

void PreferencesModule::Reset()
{
    std::lock_guard fileLock(g_fileMutex);
    std::lock_guard lock(g_mutex);
    g_appName.clear();
    g_table.reset();
    g_secretHeld.reset();
    g_legacyPassword.reset();
    g_keepBadFile = false;
    g_failureShown = false;
    // The count itself is not restarted, so the next snapshot still gets a higher number than this
    // mark and is written.
    g_writtenGeneration = g_generation;
}

QString PreferencesModule::PasswordKey()
{
    return QStringLiteral("PreferencesModule.") + kPassword;
}

// ---- folders ----

QString PreferencesModule::AppName()
{
    // The mutex is not recursive, so neither this nor the folder methods that call it may be
    // called with g_mutex held.
    std::lock_guard lock(g_mutex);
    if (!g_appName.isEmpty())
        return g_appName;
    const QString exe = g_executable.isEmpty() ? QCoreApplication::applicationFilePath() : g_executable;
    QString name = QFileInfo(exe).fileName();
    // For example, "DebugPrinter.exe" loses ".exe" and then the leading "Debug", giving "Printer",
    // so a debug build shares the folder of the normal one.
    name.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
    name.remove(QStringLiteral(".debug"), Qt::CaseInsensitive);
    if (name.startsWith(QStringLiteral("Debug"), Qt::CaseInsensitive))
        name = name.mid(5);
    g_appName = name;
    return name;
}

QString PreferencesModule::AppDataDirectory()
{
    const QString root = ApplicationDataFolder();
    if (root.isEmpty())
        throw NilObjectException(QStringLiteral("There is no application-data folder"));
    const QString name = AppName();
    if (name.isEmpty())
        throw IOException(QStringLiteral("The application has no name to name its folder"));
    return ensureFolder(QDir(root).filePath(name));
}

QString PreferencesModule::AppImageDirectory()
{
    return ensureFolder(QDir(AppDataDirectory()).filePath(QStringLiteral("Images")));
}

QString PreferencesModule::GetPreferencesFile()
{
    const QString root = ApplicationDataFolder();
    // The root folder is not created here. When it is missing the user is told at once, and the
    // empty result lets WritePrefs mark the failure as a system error.
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        MessageBox(QStringLiteral("System Error") + EndOfLine() + EndOfLine() +
                   QStringLiteral("ApplicationData directory is missing."));
        return QString();
    }
    const QString name = AppName();
    const QString folder = QDir(root).filePath(name);
    // A folder that cannot be created is only logged; the path is returned all the same.
    if (!QFileInfo::exists(folder)) {
        try {
            ensureFolder(folder);
        } catch (const IOException &e) {
            SystemLog::Write(QStringLiteral("Designer preferences: %1").arg(e.Message()));
        }
    }
    return QDir(folder).filePath(name + QStringLiteral(" Preferences.json"));
}

// ---- the table ----

bool PreferencesModule::IsLoaded()
{
    std::lock_guard lock(g_mutex);
    return bool(g_table);
}

Variant PreferencesModule::GetPref(const QString &name)
{
    QString type;
    Variant value;
    {
        std::lock_guard lock(g_mutex);
        if (!g_table)
            return Variant();
        // An unknown name yields the Nil default, which holds no Pref, so it reads as not set.
        const auto pref = g_table->Value(name, Variant()).ObjectAs<Pref>();
        if (!pref)
            return Variant();
        type = pref->Type;
        // Type and value are copied out together, and the conversion then runs without the lock.
        value = pref->Value;
    }
    try {
        // An "Array" preference is returned as its stored text; splitting it is left to the
        // caller.
        if (TextEquals(type, QStringLiteral("String")) || TextEquals(type, QStringLiteral("Array")))
            return value.StringValue();
        if (TextEquals(type, QStringLiteral("Boolean")))
            return booleanOf(value);
        if (TextEquals(type, QStringLiteral("Integer"))) {
            const std::optional<qint64> n = integerOf(value);
            return n ? Variant(*n) : Variant();
        }
    } catch (const RuntimeException &) {
        // A value of a kind the tag cannot convert reads as not set.
    }
    return Variant();
}

void PreferencesModule::SetPref(const QString &name, const QString &type, const Variant &value)
{
    std::lock_guard lock(g_mutex);
    if (!g_table)
        throw NilObjectException(QStringLiteral("The designer preferences have not been read"));
    // An existing record keeps its type, and the type argument counts only for a new name. The
    // change stays in memory until WritePrefs.
    if (const auto pref = g_table->Value(name, Variant()).ObjectAs<Pref>())
        pref->Value = value;
    else
        g_table->SetValue(name, std::make_shared<Pref>(name, type, value));
}

PreferencesModule::WriteResult PreferencesModule::WritePrefs(FailureNotice notice)
{
    const Snapshot s = takeSnapshot();
    WriteResult result;
    QStringList reasons;

    // The keyring first, and only when the password changed.
    bool passwordChanged;
    {
        std::lock_guard lock(g_mutex);
        // An unset g_secretHeld differs from any password, even an empty one, so a password read
        // from an older file is offered to the keyring at the first save.
        passwordChanged = s.password && s.password != g_secretHeld;
    }
    if (passwordChanged) {
        if (SecretStore::Set(PasswordKey(), *s.password)) {
            std::lock_guard lock(g_mutex);
            g_secretHeld = s.password;
            // The old record is let go only after the keyring has accepted the password. On
            // failure it stays and the other preferences are still written, though the save as a
            // whole reports failure.
            g_legacyPassword.reset();
        } else {
            reasons << QStringLiteral("The mail password could not be stored in the keyring.");
        }
    }

    const QString file = GetPreferencesFile();
    result.file = file;
    if (file.isEmpty()) {
        result.systemError = true;
        reasons << QStringLiteral("ApplicationData directory is missing.");
    } else {
        // The snapshot was taken before the keyring was asked, so its old password record may be
        // out of date by now.
        Snapshot toWrite = s;
        {
            // A password the keyring took a moment ago leaves the file now.
            std::lock_guard lock(g_mutex);
            if (g_secretHeld)
                toWrite.legacyPassword.reset();
        }
        if (const std::optional<QString> failure = writeFile(file, toWrite))
            reasons << *failure;
    }

    result.ok = reasons.isEmpty();
    result.reason = reasons.join(QLatin1Char('\n'));
    bool tell = false;
    {
        std::lock_guard lock(g_mutex);
        // A streak of failures is shown once, until a save succeeds. System errors are left out
        // because GetPreferencesFile has already shown its own message.
        if (result.ok) {
            g_failureShown = false;
        } else if (notice == FailureNotice::OncePerStreak && !result.systemError && !g_failureShown) {
            g_failureShown = true;
            tell = true;
        }
    }
    if (!result.ok) {
        SystemLog::Write(QStringLiteral("Designer preferences not saved: %1: %2").arg(file, result.reason));
        if (tell)
            modGlobals::MessageBox(mStrings::Preferences_not_saved(),
                                   QDir::toNativeSeparators(file) + QLatin1Char('\n') + result.reason);
    }
    return result;
}

void PreferencesModule::ReadPrefs()
{
    // Repeated calls do nothing, so unsaved changes in the table are not overwritten from the
    // file.
    if (IsLoaded())
        return;
    auto table = std::make_shared<Dictionary>();
    JSONItemRef legacy;
    bool bad = false;
    QStringList problems;

    const QString file = GetPreferencesFile();
    // A file that does not exist is no problem: the table starts empty and nothing needs keeping
    // aside.
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            bad = true;  // not replaced unless it can be kept aside first
            problems << in.errorString();
        } else {
            try {
                const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(in.readAll()));
                // An empty object is let through and yields no records, because the loop below
                // runs only for an array.
                if (json->IsObject() && json->Count() > 0)
                    throw JSONException(QStringLiteral("the file holds an object, not a list of records"));
                for (int i = 0; json->IsArray() && i < json->Count(); ++i) {
                    // Caught record by record, so a damaged one is logged and skipped while the
                    // others load; the file is then marked for keeping aside.
                    try {
                        const JSONItemRef element = json->ChildAt(i);
                        auto pref = std::make_shared<Pref>(element);
                        if (table->HasKey(pref->Name))
                            continue;  // the first record of a name wins
                        // The password goes into the table as well, so it can be used in this run,
                        // while the raw element is held for writing back.
                        if (TextEquals(pref->Name, kPassword))
                            legacy = element;
                        table->SetValue(pref->Name, pref);
                    } catch (const RuntimeException &e) {
                        bad = true;
                        problems << QStringLiteral("record %1: %2").arg(i + 1).arg(e.Message());
                    }
                }
            } catch (const RuntimeException &e) {
                bad = true;
                problems << e.Message();
            }
        }
    }
    if (!problems.isEmpty())
        SystemLog::Write(QStringLiteral("Designer preferences: %1: %2").arg(file, problems.join(QStringLiteral("; "))));

    const std::optional<QString> secret = SecretStore::Get(PasswordKey());
    if (secret) {
        // The keyring's password replaces one from the file, and with the old record dropped the
        // next save leaves it out of the file.
        table->SetValue(kPassword, std::make_shared<Pref>(kPassword, QStringLiteral("String"), *secret));
        legacy.reset();
    }

    std::lock_guard lock(g_mutex);
    if (g_table)
        return;  // read meanwhile
    // The finished table is published in one step, so other threads see either no table or a
    // complete one.
    g_table = table;
    g_secretHeld = secret;
    g_legacyPassword = legacy;
    g_keepBadFile = bad;
}
