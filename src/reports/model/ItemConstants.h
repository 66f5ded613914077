#pragma once

#include "reports/model/ModelTypes.h"

#include <QString>

#include <memory>

namespace QMR_Zadaru {

// Texts and marks the items of every run carry row after row (a design
// item's id and field name, the mark naming its format), kept once for the
// life of the process and handed out uncounted. Each copy of a counted text
// or mark is a locked add (and, where the pages are freed, a locked
// subtract); a locked add waits for the stores of the item just made into
// memory not yet in the cache, and a run copies tens of thousands. What is
// kept never changes and is never freed, so no uncounted copy outlives it.
// Bounded: past the bounds, or for a longer text, the text or a fresh mark is
// handed out counted, as before. Safe on any thread.
class ItemConstants {
public:
    static constexpr qsizetype kMostTexts = 2048;
    static constexpr qsizetype kLongestText = 128;
    static constexpr qsizetype kMostMarks = 256;

    // The same characters; uncounted while the store has room.
    static QString Text(const QString &text);
    // Metadata of the one name with the text as its value; kept and
    // uncounted while the store has room.
    static std::shared_ptr<IMetadata> Mark(const QString &name, const QString &value);
    // Whether copies of the text are uncounted (kept here, or a literal).
    static bool Uncounted(const QString &text);
};

}  // namespace QMR_Zadaru
