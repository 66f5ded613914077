#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// The band-script compiler's messages by error code: each code the script
// engine reports has the mStrings accessor whose text names the fault; every
// other code (0, negative ones, the unused 3, 4 and 87, everything above 170)
// gets the fallback "Unknown Script Error". The table holds accessors, not
// texts, so whoever keeps texts decides when to look them up.
class BandScriptMessages {
public:
    using Accessor = QString (*)(const QString &language);

    struct Row {
        int code;
        Accessor text;
    };

    // One row per code, by code (167 rows; a text serving two codes appears
    // under both).
    static const std::vector<Row> &Rows();
    // mStrings::Unknown_Script_Error.
    static Accessor Fallback();
    // The accessor for the code: its row's, or the fallback.
    static Accessor AccessorFor(qint64 code);
    // The text for the code, looked up now.
    static QString Text(qint64 code, const QString &language = QString());
};
