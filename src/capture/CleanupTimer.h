#pragma once

#include "core/engine/EngineTimer.h"

#include <QString>

#include <memory>

class CaptureHost;

// The retention timer: every four hours it deletes the day folders of the
// capture tree that are older than the retention setting and removes the
// month and year folders they leave empty. Time entries are never touched.
//
// Only the store's own folders are touched: numeric year, month and day
// folders, never a symlink (a link planted in the tree must not make the
// cleanup delete files elsewhere); anything else is left as it is. An item
// that cannot be deleted is logged and the walk goes on.
class CleanupTimer : public EngineTimer {
    Q_OBJECT
public:
    // The production timer, on the engine.
    CleanupTimer();
    explicit CleanupTimer(std::unique_ptr<CaptureHost> host);
    ~CleanupTimer() override;

    // One run. Nothing it raises leaves it.
    void Action() override;

    // The retention in force: a hand-edited 0 or less would delete today's
    // captures and everything else, so it counts as the smallest setting the
    // preferences window allows. Every positive value, also above that
    // window's limit, keeps its meaning.
    static qint64 EffectiveDays(qint64 days);
    static constexpr qint64 kMinDays = 2;

private:
    void Run();

    std::unique_ptr<CaptureHost> m_host;
};
