#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class Engine;

namespace modDuzuzaririr {

// The edits of time entries that the time database refused and the windows
// hold to write later, kept on disk in "held-edits.json" beside "time.db", so
// that a logout, a shutdown or a killed process does not take them along.
// The file is rewritten (whole, beside its place, synced, then renamed over
// it) whenever the set held changes, and removed once nothing is held. While
// the data folder takes none, it is kept in the state folder instead
// (FallbackPath) and read from there.
//
// A start that finds the file holds its edits again and writes them at the
// first chance: right away, once a locked time database opens, at every
// retry the windows make before their fields go, and at the quit. Such an
// edit was made over the row as it then stood: it is written only where the
// row still holds that or is gone (a time.db made anew holds nothing the
// edit could go over), so a row changed since by anyone (another program, a
// backup put back) is never overwritten; the edit then goes, in full, to the
// application log and the user is told. The windows' own held edits are
// tried again by the same rule (WriteHeld), so that an edit refused in one
// window never goes over a newer one saved from another window meanwhile.
// The look at the row and the write are one immediate transaction: nothing
// saved elsewhere can come between them.
class HeldEditsJournal {
public:
    // What an entry's row holds, as far as an edit changes it.
    struct Fields {
        qint64 ActivityId = 0;
        QString Entry;
        double Duration = 0;
        bool operator==(const Fields &other) const = default;
    };
    // One refused edit: the row stored under Key (or none) was changed to
    // Edit, to be stored under WriteAs (Key unless the entry was moved).
    struct Edit {
        QString Key;
        QString WriteAs;
        Fields Was;
        Fields Now;
        bool operator==(const Edit &other) const = default;
    };

    // folder: the data folder, where "time.db" lies.
    explicit HeldEditsJournal(const QString &folder);

    static QString FileName() { return QStringLiteral("held-edits.json"); }
    QString Path() const { return m_path; }
    // Where the file is kept while the data folder takes no writes: in the
    // XDG state folder ($XDG_STATE_HOME, ~/.local/state), named for the data
    // folder it belongs to.
    QString FallbackPath() const { return m_fallbackPath; }
    static QString FallbackFolder();
    // Why the edits held are on no disk at all (the file could be written
    // neither beside time.db nor in the state folder), in the file system's
    // words; empty while they are on disk or none is held.
    QString NotOnDiskWhy() const { return m_notOnDiskWhy; }

    // The edits one window holds now (owner: the window's class name); the
    // file follows the whole set. A failed write is logged: the edits are
    // still held in memory, as before, and the next call writes them again.
    void SetHeld(const QString &owner, const QList<Edit> &edits);
    // Every edit held on disk, the recovered ones first.
    QList<Edit> AllHeld() const;
    // A window tells how to ask it for the edits it holds, so that a refusal
    // puts them on disk before its box waits for the user (a process killed
    // meanwhile loses nothing); Refresh asks every window that told.
    // window: which one told (a window closed late must not take the
    // place of the next one under the same owner). typed: every edit the
    // window holds, those not yet tried as well (KeepTyped).
    void Watch(const QString &owner, const void *window, std::function<QList<Edit>()> held,
        std::function<QList<Edit>()> typed = {});
    void Unwatch(const QString &owner, const void *window);
    void Refresh();
    // The process ends without its windows closing (the X server went, and
    // the display plug-in ends it there and then): every edit typed into
    // them and not yet saved is written by the rule above, and what is
    // refused is kept on disk for the next start. Nothing is shown: there
    // is no display left to show it on.
    void KeepTyped(Engine &engine);

    // Reads the file a run before this one left. A file that does not read
    // is logged, renamed aside ("held-edits.json.unread-" and the time) and
    // otherwise left alone.
    void Load();
    bool HasRecovered() const { return !m_held.value(kRecovered).isEmpty(); }
    // Writes the recovered edits by the rule above, stopping at the first the
    // database refuses (it would refuse the rest too). Refusals are logged,
    // not told in their box; tellRefusal: one box says the edits are kept and
    // why. True when none is left.
    bool WriteRecovered(Engine &engine, bool tellRefusal);

    // What a held edit meets in the time database before it is tried again.
    struct Check {
        // False when the row could not be read: the refusal is reported as
        // a refused write's, and the edit stays held.
        bool Read = false;
        // The row holds neither what the edit was made over nor what it
        // writes: it changed since, and the edit is not to be written.
        bool Superseded = false;
        Fields Stored;
        // WriteHeld: the edit was written.
        bool Written = false;
    };
    static Check CheckHeld(Engine &engine, const Edit &edit);
    // Checks the held edit and, unless its entry changed since, writes it
    // through write (which begins and ends no transaction), the check and
    // the write in one immediate transaction (TimeEntries::WriteTogether).
    static Check WriteHeld(Engine &engine, const Edit &edit, const std::function<bool()> &write);
    // Run between the check of a held edit and its write, inside their
    // transaction: a test reaches that moment through it.
    static void SetBeforeHeldWrite(std::function<void()> hook) { s_beforeHeldWrite = std::move(hook); }
    // Each edit not written because its entry changed since goes to the
    // application log, and one box names the entries (none while the
    // session ends). lastRun: they were held by the run before this one.
    static void TellSuperseded(Engine &engine, const QList<Edit> &edits, bool lastRun);

private:
    static constexpr const char *kRecovered = "";
    // Writes one edit; false when the database refused it. superseded: the
    // row changed since the edit was made, and nothing was written.
    static bool WriteOne(Engine &engine, const Edit &edit, bool &superseded);
    void Rewrite();

    static std::function<void()> s_beforeHeldWrite;

    QString m_path;
    QString m_fallbackPath;
    // What is on disk is at m_fallbackPath, not beside time.db.
    bool m_inFallback = false;
    QString m_notOnDiskWhy;
    // By owner; the recovered edits under kRecovered.
    QMap<QString, QList<Edit>> m_held;
    struct Watched {
        const void *Window = nullptr;
        std::function<QList<Edit>()> Held;
        std::function<QList<Edit>()> Typed;
    };
    QMap<QString, Watched> m_watched;
    QByteArray m_onDisk;
    bool m_writeFailed = false;
};

} // namespace modDuzuzaririr
