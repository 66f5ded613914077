/*
 * Looks up interface texts by language and key in an immutable set that is replaced as a whole.
 * Loading a folder, setting translations or changing the language builds a new set under a mutex
 * and publishes its pointer atomically, so Lookup reads without locking. The language override is
 * kept apart from the sets and carried into each new one.
 */
#include "platform/Localization.h"

#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <list>
#include <mutex>

namespace {

struct Installed {
    Localization::Translations translations;
    QString currentLanguage;  // resolved when installed
};

std::atomic<const Installed *> g_installed{nullptr};
// Guards g_retired and g_languageOverride, and keeps installs from overlapping.
std::mutex g_installMutex;
// Every set ever installed stays alive for the run: a reader on another
// thread may still hold the pointer it loaded a moment before a replacement.
std::list<Installed> g_retired;
QString g_languageOverride;

// Called with g_installMutex held.
void install(Localization::Translations translations)
{
    // With an override but no texts a set is still published, so that CurrentLanguage can report
    // the override without the lock.
    if (translations.isEmpty() && g_languageOverride.isEmpty()) {
        g_installed.store(nullptr, std::memory_order_release);
        return;
    }
    // A list never moves its elements, so pointers published earlier stay valid as it grows.
    Installed &next = g_retired.emplace_back();
    next.translations = std::move(translations);
    next.currentLanguage = g_languageOverride.isEmpty() ? QLocale::system().name() : g_languageOverride;
    // The release store comes after both fields are filled; paired with the acquire loads, it
    // keeps a reader from seeing a half-built set.
    g_installed.store(&next, std::memory_order_release);
}

const QString *find(const Installed &set, const QString &language, const QString &key)
{
    auto lang = set.translations.constFind(language);
    if (lang == set.translations.constEnd())
        return nullptr;
    auto text = lang->constFind(key);
    return text == lang->constEnd() ? nullptr : &*text;
}

}  // namespace

QString Localization::Lookup(const QString &key, const QString &defaultText, const QString &language)
{
    const Installed *set = g_installed.load(std::memory_order_acquire);
    if (!set || set->translations.isEmpty())
        return defaultText;
    const QString &wanted = language.isEmpty() ? set->currentLanguage : language;
    if (const QString *text = find(*set, wanted, key))
        return *text;
    // Falls back from region to bare language: "de_AT" has its underscore at 2, so "de" is tried
    // next. A name that starts with an underscore has no language part and is skipped.
    const qsizetype cut = wanted.indexOf(QLatin1Char('_'));
    if (cut > 0)
        if (const QString *text = find(*set, wanted.left(cut), key))
            return *text;
    return defaultText;
}

int Localization::LoadFolder(const QString &folder)
{
    Translations loaded;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            SystemLog::Write(QStringLiteral("Translation not read: %1: %2").arg(info.filePath(), file.errorString()));
            continue;
        }
        try {
            const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(file.readAll()));
            if (!json->IsObject())
                throw JSONException(QStringLiteral("not an object of keys and texts"));
            QHash<QString, QString> texts;
            for (const QString &key : json->Names()) {
                const Variant value = json->Value(key);
                if (!value.IsText())
                    throw JSONException(QStringLiteral("the value of \"%1\" is not a text").arg(key));
                texts.insert(key, value.StringValue());
            }
            // Reached only when the whole file passed, so one value that is not a text drops that
            // file but not the others. The file name gives the language: "de_AT.json" fills
            // "de_AT".
            loaded.insert(info.completeBaseName(), texts);
        } catch (const RuntimeException &e) {
            SystemLog::Write(QStringLiteral("Translation not read: %1: %2").arg(info.filePath(), e.Message()));
        }
    }
    const int count = int(loaded.size());
    std::lock_guard lock(g_installMutex);
    // Replaces the previous set even when nothing was loaded; the files were parsed before taking
    // the lock.
    install(std::move(loaded));
    return count;
}

void Localization::SetTranslations(const Translations &translations)
{
    std::lock_guard lock(g_installMutex);
    install(translations);
}

void Localization::SetCurrentLanguage(const QString &language)
{
    std::lock_guard lock(g_installMutex);
    g_languageOverride = language;
    const Installed *set = g_installed.load(std::memory_order_acquire);
    // Published sets are never edited, so a language change installs a new one with the same
    // texts. An empty language returns to the system locale.
    install(set ? set->translations : Translations());
}

QString Localization::CurrentLanguage()
{
    if (const Installed *set = g_installed.load(std::memory_order_acquire))
        return set->currentLanguage;
    // With no set published, the override is read directly, which needs the lock because a QString
    // is not atomic.
    std::lock_guard lock(g_installMutex);
    return g_languageOverride.isEmpty() ? QLocale::system().name() : g_languageOverride;
}
