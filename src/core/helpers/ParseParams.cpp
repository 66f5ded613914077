/*
 * Flattens a dictionary into one text of quoted pairs, escaping the values so that a quote inside
 * one does not end it.
 */
#include "core/helpers/ParseParams.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

namespace ParseParams {

QString ToParamsString(const DictionaryRef &dictionary)
{
    if (!dictionary)
        throw NilObjectException(QStringLiteral("ParseParams.ToParamsString: no dictionary"));
    QString result;
    const int count = dictionary->Count();
    for (int i = 0; i < count; ++i) {
        QString value = dictionary->ValueAt(i).StringValue();
        // Backslashes first, so the one put before a quote is not doubled.
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        // The value a"b becomes a\"b, and a\b has already become a\\b.
        value.replace(QLatin1Char('"'), QLatin1String("\\\""));
        result += dictionary->Key(i).StringValue() + QLatin1String("=\"") + value + QLatin1String("\" ");
    }
    // Drops the blank left after the last pair; an empty dictionary gives the empty text.
    return Trim(result);
}

}  // namespace ParseParams
