/*
 * Builds the table that leads from a compile-error code to the accessor of its text. The string
 * list is expanded into coded accessors, buildRows flattens and sorts them on first use, and
 * AccessorFor finds a code by binary search.
 */
#include "reports/model/BandScriptMessages.h"

#include "reports/model/ReportStrings.h"
#include "reports/model/mStrings.h"

#include <algorithm>
#include <array>

namespace {

// A code of 0 marks an unused slot; an entry with two codes yields two rows with the same
// accessor.
struct CodedAccessor {
    std::array<int, 2> codes;
    BandScriptMessages::Accessor text;
};

// The owner's name is pasted onto the macro prefix to pick one of these three: mStrings entries
// give a row, the other two owners expand to nothing.
#define TB_REPORT_STRING_CODED_mStrings(name, codes) {TB_REPORT_STRING_CODES codes, &mStrings::name},
#define TB_REPORT_STRING_CODED_mDesignerStrings(name, codes)
#define TB_REPORT_STRING_CODED_ccOKCancel(name, codes)

const CodedAccessor kCoded[] = {
#define TB_REPORT_STRING(owner, name, text, codes) TB_REPORT_STRING_CODED_##owner(name, codes)
#define TB_REPORT_STRING_ADDED(owner, name, text)
#include "reports/model/ReportStrings.def"
#undef TB_REPORT_STRING
#undef TB_REPORT_STRING_ADDED
};

std::vector<BandScriptMessages::Row> buildRows()
{
    std::vector<BandScriptMessages::Row> rows;
    for (const CodedAccessor &c : kCoded)
        for (int code : c.codes)
            if (code != 0)
                rows.push_back({code, c.text});
    // The lower_bound in AccessorFor relies on this order.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.code < b.code; });
    return rows;
}

}  // namespace

const std::vector<BandScriptMessages::Row> &BandScriptMessages::Rows()
{
    static const std::vector<Row> rows = buildRows();
    return rows;
}

BandScriptMessages::Accessor BandScriptMessages::Fallback()
{
    return &mStrings::Unknown_Script_Error;
}

BandScriptMessages::Accessor BandScriptMessages::AccessorFor(qint64 code)
{
    const std::vector<Row> &rows = Rows();
    // The search stops at the first code not below the one asked for, so a gap lands on a later
    // row or the end, and the equality test sends it to the fallback.
    auto it = std::lower_bound(rows.begin(), rows.end(), code, [](const Row &r, qint64 c) { return r.code < c; });
    return it != rows.end() && it->code == code ? it->text : Fallback();
}

QString BandScriptMessages::Text(qint64 code, const QString &language)
{
    return AccessorFor(code)(language);
}
