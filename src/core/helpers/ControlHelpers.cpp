/*
 * Searches the rows of a combo box from row 0 upward and returns the first match, so among
 * duplicates the lowest row wins. Both searches reject a null menu before touching it. The tag
 * search passes a row's item data through TagOf, which turns the Qt value into a Variant, and then
 * compares either the Variants or their lower-cased texts.
 */
#include "core/helpers/ControlHelpers.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QComboBox>

namespace ControlHelpers {

namespace {

void RequireMenu(const QComboBox *menu)
{
    if (!menu)
        throw NilObjectException(QStringLiteral("ControlHelpers: no pop-up menu"));
}

}  // namespace

Variant TagOf(const QVariant &data)
{
    if (!data.isValid() || data.isNull())
        return Variant();
    // Tested before the switch, whose default branch would turn a wrapped Variant into text.
    if (data.metaType() == QMetaType::fromType<Variant>())
        return data.value<Variant>();
    switch (data.metaType().id()) {
    case QMetaType::Bool:
        return Variant(data.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Variant(data.toInt());
    // An unsigned int can exceed the signed 32-bit range, so it is widened to 64 bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return Variant(data.toLongLong());
    // Unsigned 64-bit values can exceed the signed range and go through double; above 2^53
    // neighbouring whole numbers may give the same tag.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return Variant(data.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(data.toDouble());
    default:
        return Variant(data.toString());
    }
}

qint64 ListFind(const QComboBox *menu, const QString &text, bool exact)
{
    RequireMenu(menu);
    const QString wanted = exact ? text : Lowercase(text);
    const int count = menu->count();
    for (int row = 0; row < count; ++row) {
        const QString rowText = exact ? menu->itemText(row) : Lowercase(menu->itemText(row));
        if (TextEquals(rowText, wanted))
            return row;
    }
    return -1;
}

qint64 ListFindTag(const QComboBox *menu, const Variant &value, bool exact)
{
    RequireMenu(menu);
    QString wantedText;
    if (!exact) {
        try {
            wantedText = Lowercase(value.StringValue());
        } catch (const RuntimeException &) {
            return -1;  // a value with no text form matches no row's text
        }
    }
    const int count = menu->count();
    for (int row = 0; row < count; ++row) {
        const Variant tag = TagOf(menu->itemData(row));
        if (exact) {
            if (tag == value)
                return row;
            continue;
        }
        try {
            if (TextEquals(Lowercase(tag.StringValue()), wantedText))
                return row;
        } catch (const RuntimeException &) {
            // an object tag has no text: not this row
        }
    }
    return -1;
}

}  // namespace ControlHelpers
