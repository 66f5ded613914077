#include "reports/definition/StyleExtraction.h"

#include "platform/RuntimeException.h"
#include "reports/definition/DictStyles.h"
#include "reports/model/mStrings.h"

#include <QRegularExpression>

namespace DEZ_PrintKit {

QString MissingScriptStyleMessage(const QString &name)
{
    return mStrings::You_have_a_script_refere() + QLatin1Char(' ') + name + QLatin1Char(' ')
        + mStrings::which_does_not_exist();
}

void ExtractScriptStyles(const QString &script, const DictionaryRef &styles, const MissingStyleSink &missing)
{
    if (!styles)
        throw NilObjectException(QStringLiteral("No style collection"));
    // Lazy, case-blind, one line at a time; (*ANYCRLF) makes a lone CR and
    // CR LF end a line as LF does, so a dot never runs across any of them.
    static const QRegularExpression pattern(QStringLiteral("(*ANYCRLF)(?Umi-s)SC_SetStyle\\(.*,\"(.*)\"\\)"));
    QRegularExpressionMatchIterator matches = pattern.globalMatch(script);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        const PrintStyleRef style = DictStyles::Shared(name);
        if (!style) {
            if (missing)
                missing(name);
            continue;
        }
        if (!styles->HasKey(style->Name))
            styles->SetValue(style->Name, style);
    }
}

}  // namespace DEZ_PrintKit
