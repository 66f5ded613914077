#pragma once

#include <QString>

namespace DEZ_PrintKit {

// The report designer's data on the system clipboard: one JSON array of item
// objects under the custom type "ZadaruClipboardType", and nothing else (no
// plain-text form), so only a report designer pastes it. Main thread only.
class ReportClipboard {
public:
    static QString TypeName() { return QStringLiteral("ZadaruClipboardType"); }

    // Replaces the clipboard's content with the text under the report type.
    static void Put(const QString &json);
    // True when the clipboard holds data of the report type.
    static bool HasData();
    // The text held under the report type; empty when there is none.
    static QString Data();
};

}  // namespace DEZ_PrintKit
