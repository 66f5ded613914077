#pragma once

#include <QString>

#include <array>

// Turns a row's parenthesised code list, "(36, 37)" or "()", into a braced
// initialiser.
#define TB_REPORT_STRING_CODES(...) {__VA_ARGS__}

// One identifier per localizable text of the report kit, in the order of the
// rows of ReportStrings.def: ReportStringId::mStrings_Add_Bands and so on.
enum class ReportStringId : int {
#define TB_REPORT_STRING(owner, name, text, codes) owner##_##name,
#define TB_REPORT_STRING_ADDED(owner, name, text) owner##_##name,
#include "reports/model/ReportStrings.def"
#undef TB_REPORT_STRING
#undef TB_REPORT_STRING_ADDED
};

// The table of the report kit's localizable texts. Every text constant
// (mStrings::Add_Bands, mDesignerStrings::Value, ccOKCancel::kOK) is an
// accessor that asks Localization for its fixed key, "owner.name", with its
// English text as the default, at the moment it is used. The table itself is
// constant data; reading it needs no lock.
class ReportStrings {
public:
    struct Row {
        const char *owner;
        const char *name;
        const char *key;   // owner "." name, spelled out at compile time
        const char *text;  // the English text, UTF-8
        // The band-script compiler error codes that select the text (0: none;
        // no text serves more than two codes).
        std::array<int, 2> codes;
        bool added;  // a text added by a later fix, counted apart
    };

    // Every row, the added ones last.
    static int Count();
    static int AddedCount();
    static const Row &RowAt(int index);
    static const Row &RowOf(ReportStringId id) { return RowAt(int(id)); }

    // The accessor's work: the text of the row's key in `language` (empty:
    // the user's current language), or its English text.
    static QString Text(ReportStringId id, const QString &language);
};
