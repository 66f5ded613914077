/*
 * Builds the table of report texts from the rows of ReportStrings.def and serves them by index or
 * identifier. ReportStringId is expanded from the same rows, so an identifier's number is its
 * row's index, both in kRows and in the vectors made from it. Text picks the key and the English
 * default at that index and leaves the choice of language to Localization.
 */
#include "reports/model/ReportStrings.h"

#include "platform/Localization.h"
#include "platform/RuntimeException.h"

#include <vector>

namespace {

// The codes arrive with their own parentheses, which complete the macro call: (36, 37) becomes
// {36, 37}, and () becomes {}, leaving both codes 0.
constexpr ReportStrings::Row kRows[] = {
#define TB_REPORT_STRING(owner, name, text, codes) \
    {#owner, #name, #owner "." #name, text, TB_REPORT_STRING_CODES codes, false},
#define TB_REPORT_STRING_ADDED(owner, name, text) {#owner, #name, #owner "." #name, text, {}, true},
#include "reports/model/ReportStrings.def"
#undef TB_REPORT_STRING
#undef TB_REPORT_STRING_ADDED
};

constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

constexpr int countAdded()
{
    int n = 0;
    for (const ReportStrings::Row &row : kRows)
        n += row.added ? 1 : 0;
    return n;
}

// The keys and texts as QStrings, made once: an accessor then costs a
// reference-count step instead of a UTF-8 decoding at every call.
struct Prepared {
    std::vector<QString> keys;
    std::vector<QString> texts;
    Prepared()
    {
        keys.reserve(kRowCount);
        texts.reserve(kRowCount);
        for (const ReportStrings::Row &row : kRows) {
            keys.push_back(QString::fromUtf8(row.key));
            texts.push_back(QString::fromUtf8(row.text));
        }
    }
};

const Prepared &prepared()
{
    // Built at the first call; the language makes this initialisation safe when several threads
    // arrive together.
    static const Prepared instance;
    return instance;
}

}  // namespace

int ReportStrings::Count()
{
    return kRowCount;
}

int ReportStrings::AddedCount()
{
    return countAdded();
}

const ReportStrings::Row &ReportStrings::RowAt(int index)
{
    if (index < 0 || index >= kRowCount)
        throw OutOfBoundsException(QStringLiteral("No report text row %1").arg(index));
    return kRows[index];
}

QString ReportStrings::Text(ReportStringId id, const QString &language)
{
    const Prepared &p = prepared();
    const size_t i = size_t(id);
    return Localization::Lookup(p.keys[i], p.texts[i], language);
}
