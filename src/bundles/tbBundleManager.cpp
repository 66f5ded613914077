/*
 * Finds and loads the bundles, settles which of two with one name stays, and runs hooks over those
 * left, in the order of Bundles. The constructor scans its places one after another, so
 * LoadBundles meets each bundle with the earlier ones already in the list. RunHook works in the
 * caller's thread; a background run is a chain of one thread at a time, whose finished signal
 * comes back through m_context to StartNextBackgroundHook. m_backgroundCancelled ends that chain,
 * and CancelBackgroundHooks also waits for the thread still running.
 */
#include "bundles/tbBundleManager.h"

#include "bundles/tbBundleEngine.h"
#include "bundles/tbBundleThread.h"
#include "bundles/tbBundleUI.h"
#include "platform/MainThread.h"
#include "platform/MessageDialog.h"
#include "platform/RuntimeException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {

bool IsFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// Checks one place and scans its "Bundles" folder when there is one.
void CheckPlace(tbBundleManager &manager, const QString &step, const QString &place)
{
    tbBundleEngine::Log(step + QStringLiteral(" Check for Bundles folder at ") + tbBundleManager::ShellPath(place));
    const QString bundles = place + QStringLiteral("/Bundles");
    if (IsFolder(place) && IsFolder(bundles)) {
        tbBundleEngine::Log(QStringLiteral("- Found Bundles folder, scanning: ") + tbBundleManager::ShellPath(bundles));
        manager.LoadBundles(bundles);
    }
}

}  // namespace

tbBundleManager::tbBundleManager(const QString &appFile, const QString &dataFolder, const QList<KnownBundle> &known)
    : m_known(known)
{
    // For /opt/x/bin/run the places are /opt/x/share/tbDuzuzaririr and /opt/x/bin/SharedSupport,
    // then the data folder. Their order matters, since a later copy of a bundle replaces an
    // earlier one.
    const QFileInfo executable(appFile);
    const QDir binFolder = executable.absoluteDir();
    QDir prefix = binFolder;
    prefix.cdUp();
    CheckPlace(*this, QStringLiteral("1/3"), QDir::cleanPath(prefix.absolutePath() + QStringLiteral("/share/tbDuzuzaririr")));
    CheckPlace(*this, QStringLiteral("2/3"), QDir::cleanPath(binFolder.absolutePath() + QStringLiteral("/SharedSupport")));
    if (!dataFolder.isEmpty() && IsFolder(dataFolder))
        CheckPlace(*this, QStringLiteral("3/3"), QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()));
    else
        tbBundleEngine::Log(QStringLiteral("3/3 No appDataItem to check"));

    // Receiver for the timer, the first quit handler and the thread signals, so it has to exist
    // before they are set up. Once it is destroyed, none of them calls into this manager any more.
    m_context = std::make_unique<QObject>();
    if (!Refused.isEmpty()) {
        // Once the application runs, so the start-up is not held up by it.
        const QStringList refused = Refused;
        QTimer::singleShot(0, m_context.get(), [refused] {
            MessageDialog notice;
            notice.Icon = MessageDialog::IconType::Caution;
            notice.PlainText = true;
            notice.Message = refused.size() == 1 ? QStringLiteral("A bundle was not loaded.")
                                                 : QStringLiteral("%1 bundles were not loaded.").arg(refused.size());
            notice.Explanation = refused.join(QStringLiteral("\n"));
            notice.ShowModal();
        });
    }
    // At quit every run still under way is cancelled (its request, its
    // dialog, its script), so no thread keeps the process waiting.
    if (auto *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_context.get(), [this] {
            m_backgroundCancelled = true;
            if (m_backgroundThread)
                m_backgroundThread->Cancel();
        });
        // Tied to the application and not to m_context, so these bundles are cancelled at quit
        // even when the manager is already gone. Weak pointers keep the list from holding a bundle
        // alive; one gone by then is skipped.
        std::vector<std::weak_ptr<tbBundle>> bundles(Bundles.begin(), Bundles.end());
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [bundles] {
            for (const auto &weak : bundles) {
                if (const auto bundle = weak.lock())
                    bundle->Cancel();
            }
        });
    }
}

tbBundleManager::~tbBundleManager()
{
    // Destroying a QThread that still runs aborts the program in Qt, so the run must be ended
    // before the members go.
    CancelBackgroundHooks();
}

void tbBundleManager::RunHookInBackground(const QString &hook)
{
    // Has to come first: it ends an earlier run and sets m_backgroundCancelled, which the next
    // line clears for the new one.
    CancelBackgroundHooks();
    m_backgroundCancelled = false;
    m_backgroundHook = hook;
    m_background = BundlesForHook(hook);
    m_backgroundNext = 0;
    m_backgroundResult.clear();
    StartNextBackgroundHook();
}

// Called once to begin and then after each thread ends. With bundles A and B, the first call
// starts A with an empty text, the second passes A's result to B, and the third finds none left
// and clears the list.
void tbBundleManager::StartNextBackgroundHook()
{
    if (m_backgroundThread) {
        // It has ended: its finished signal brought us here.
        m_backgroundThread->wait();
        m_backgroundResult = m_backgroundThread->Outcome().Result;
        m_backgroundThread.reset();
    }
    // Tested after the ended thread has been collected, so a cancelled chain still frees its
    // thread.
    if (m_backgroundCancelled || m_backgroundNext >= m_background.size()) {
        m_background.clear();
        return;
    }
    const tbBundleRef bundle = m_background[m_backgroundNext++];
    m_backgroundThread = std::make_unique<tbBundleThread>(bundle, m_backgroundHook, false, m_backgroundResult);
    // Connected before start, so a short run cannot finish unnoticed. Being queued, the call runs
    // from the event loop of m_context's thread and not inside the ending thread, whose object it
    // destroys.
    QObject::connect(m_backgroundThread.get(), &QThread::finished, m_context.get(),
                     [this] { StartNextBackgroundHook(); }, Qt::QueuedConnection);
    m_backgroundThread->start();
}

// Blocks until the running thread has ended. With none under way it just sets the flag and clears
// the list.
void tbBundleManager::CancelBackgroundHooks()
{
    m_backgroundCancelled = true;
    if (m_backgroundThread) {
        m_backgroundThread->Cancel();
        m_backgroundThread->wait();
        m_backgroundThread.reset();
    }
    m_background.clear();
}

bool tbBundleManager::StopRuns(int milliseconds)
{
    // Runs made outside a bundle thread are stopped too, but only once the
    // bundle threads under way are marked: a thread whose run the bundle's
    // own cancel ends at once is still waited for and logged as cut off.
    return tbBundleThread::StopAll(QDeadlineTimer(milliseconds), [this] {
        for (const auto &bundle : Bundles)
            bundle->Cancel();
        // Dialogs belong to the main thread in Qt, so a call from another thread leaves them alone
        // here.
        if (MainThread::IsMainThread())
            tbBundleUI::AnswerOpenDialogs();
    });
}

QString tbBundleManager::ShellPath(const QString &path)
{
    static const QString special = QStringLiteral(" \t\n\\'\"()&;|<>*?[]$`!#~{}=%,");
    QString out;
    out.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (special.contains(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

// An entry needs the suffix tbbundle, in whatever case, and an info.plist inside; others are
// passed over without a log line, while one whose manifest fails to load is logged and noted in
// Unloaded.
void tbBundleManager::LoadBundles(const QString &folder)
{
    // By name, so which of two same-named bundles in one folder wins does
    // not depend on the file system.
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                           QDir::Name);
    for (const QFileInfo &item : items) {
        if (!item.exists() || item.suffix().compare(QLatin1String("tbbundle"), Qt::CaseInsensitive) != 0)
            continue;
        const QString manifest = item.absoluteFilePath() + QStringLiteral("/info.plist");
        if (!QFileInfo::exists(manifest))
            continue;
        auto bundle = std::make_shared<tbBundle>(manifest);
        if (!bundle->Loaded) {
            const QString unloaded =
                ShellPath(item.absoluteFilePath()) + QStringLiteral(" (") + bundle->LoadProblem + QLatin1Char(')');
            tbBundleEngine::Log(QStringLiteral("Unable to load bundle: ") + unloaded);
            Unloaded.append(unloaded);
            continue;
        }
        const auto same = std::find_if(Bundles.begin(), Bundles.end(), [&bundle](const tbBundleRef &loaded) {
            return loaded->Name().compare(bundle->Name(), Qt::CaseInsensitive) == 0;
        });
        if (same != Bundles.end()) {
            // Destinations find their bundle by name, and the one found gets
            // their credentials: only a copy of the same bundle (the same
            // "uuid") may take a loaded bundle's place. Of two different
            // bundles of one name, the one a destination was made with is
            // kept whichever folder name sorts first; else the first found.
            const tbBundleRef loaded = *same;
            if (!SameBundleUUID(bundle->UUID, loaded->UUID)) {
                // The newcomer wins only if it is known and the loaded one is not; both known or
                // both unknown leaves the loaded one in place.
                const bool keepNew = IsKnown(*bundle) && !IsKnown(*loaded);
                const tbBundleRef &kept = keepNew ? bundle : loaded;
                const tbBundleRef &refused = keepNew ? loaded : bundle;
                tbBundleEngine::Log(QStringLiteral("Refused bundle: ") + refused->Name() + QStringLiteral(" from ")
                                    + ShellPath(refused->BundleItem)
                                    + QStringLiteral(" (not the same bundle as the one of that name from ")
                                    + ShellPath(kept->BundleItem) + QStringLiteral(": its uuid differs)"));
                Refused.append(QStringLiteral("The bundle in ") + refused->BundleItem + QStringLiteral(" calls itself \"")
                               + refused->Name() + QStringLiteral("\", the name of the bundle in ") + kept->BundleItem
                               + QStringLiteral(", but is not that bundle."));
                // When the loaded bundle is the one refused, control goes on to the erase below,
                // as it does for a newer copy.
                if (!keepNew)
                    continue;
            } else {
                tbBundleEngine::Log(QStringLiteral("Unload bundle: ") + loaded->Name() + QStringLiteral(" from ")
                                    + ShellPath(loaded->BundleItem));
            }
            Bundles.erase(same);
        }
        // A replacement goes to the end, not into the old place: with A and B loaded, a new copy
        // of A leaves B, A, and hooks run in that order.
        Bundles.push_back(bundle);
        tbBundleEngine::Log(QStringLiteral("Loaded bundle: ") + bundle->Name() + QStringLiteral(" from ")
                            + ShellPath(item.absoluteFilePath()));
    }
}

// Name and uuid must both match. With no known bundles the answer is no, so the first found of two
// different bundles stays.
bool tbBundleManager::IsKnown(const tbBundle &bundle) const
{
    return std::any_of(m_known.begin(), m_known.end(), [&bundle](const KnownBundle &known) {
        return known.Name.compare(bundle.Name(), Qt::CaseInsensitive) == 0 && SameBundleUUID(known.UUID, bundle.UUID);
    });
}

tbBundleRef tbBundleManager::Bundle(const QString &name) const
{
    for (const auto &bundle : Bundles) {
        if (bundle->Name().toLower() == name.toLower())
            return bundle;
    }
    return nullptr;
}

std::shared_ptr<tbBundleBase> tbBundleManager::BundleNamed(const QString &name)
{
    return Bundle(name);
}

std::vector<tbBundleRef> tbBundleManager::BundlesForHook(const QString &hook) const
{
    // A list of its own, holding references: changes to Bundles during a run do not disturb a loop
    // over it.
    std::vector<tbBundleRef> out;
    for (const auto &bundle : Bundles) {
        if (bundle->HasHook(hook))
            out.push_back(bundle);
    }
    return out;
}

// Each bundle gets the result of the one before. If A returns 1, B throws and C follows, the
// assignment for B never happens and C still gets 1. Without a bundle for the hook the text is
// empty.
QString tbBundleManager::RunHook(const QString &hook, bool useCache)
{
    QString result;
    for (const auto &bundle : BundlesForHook(hook)) {
        // One bundle's failure is its own: the others still run.
        try {
            result = bundle->RunHook(hook, useCache, result);
        } catch (const std::exception &error) {
            // A RuntimeException carries its text as a QString; others have just what(), read as
            // UTF-8.
            const auto *runtime = dynamic_cast<const RuntimeException *>(&error);
            tbBundleEngine::Log(QStringLiteral("Hook ") + hook + QStringLiteral(" of bundle '") + bundle->Name()
                                + QStringLiteral("' failed: ")
                                + (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
        }
    }
    return result;
}
