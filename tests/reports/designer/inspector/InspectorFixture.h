/*
 * Supplies the inspector tests with bands and items on the canvas they get from ItemFixture, and
 * with ways to read the rows made for them. A test adds a band, adds items to the band it got
 * back, has a property list built, and then finds rows by caption. The caption reader takes a
 * missing list as empty, while the row lookups need a real one.
 */
#pragma once

#include "reports/definition/ItemFixture.h"

#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/inspector/DEZ_PropertyListKit.h"
#include "reports/designer/inspector/ListItem.h"

#include <QStringList>

#include <ostream>

#include <memory>

// Values in failure messages as their kind and text.
inline void PrintTo(const Variant &value, std::ostream *out)
{
    // Objects and pictures are printed as a fixed word, so their text is never asked for.
    if (value.IsObject() || value.GetType() == Variant::Type::Picture)
        *out << "<object>";
    else
        *out << int(value.GetType()) << ":\"" << value.StringValue().toStdString() << '"';
}

// Bands and items on a model design canvas, and the rows' captions and
// values as the inspector lists them.
class InspectorFixture : public ItemFixture {
protected:
    // The canvas and the caller share the same band, so later changes through the returned
    // reference show on the canvas.
    DEZ_PrintKit::PrintBandRef addBand(const QString &type)
    {
        auto band = std::make_shared<DEZ_PrintKit::PrintBand>(&canvas);
        band->BandType = type;
        canvas.Bands.push_back(band);
        return band;
    }

    template <class Kind>
    std::shared_ptr<Kind> addItem(const DEZ_PrintKit::PrintBandRef &band, const QString &uid)
    {
        auto item = std::make_shared<Kind>(&canvas);
        item->SetUIDUnchecked(uid);
        band->AppendItem(item);
        return item;
    }

    static QStringList captions(const DEZ_PropertyListKit::PropertyList &rows)
    {
        QStringList out;
        for (const auto &row : rows)
            out << row->Caption;
        return out;
    }
    static QStringList captions(const DEZ_PropertyListKit::PropertyListRef &rows)
    {
        return rows ? captions(*rows) : QStringList();
    }

    // Occurrences count from 0 among rows with this caption; the count drops only on a match
    // because the caption is compared first. With 1, the first match lowers it to 0 and the second
    // is returned. Too few matches give null.
    static DEZ_PropertyListKit::ListItemRef row(const DEZ_PropertyListKit::PropertyListRef &rows, const QString &caption,
                                                int occurrence = 0)
    {
        for (const auto &r : *rows)
            if (r->Caption == caption && occurrence-- == 0)
                return r;
        return nullptr;
    }

    // Null means either that there is no such row or that the row is of another kind.
    template <class Kind>
    static std::shared_ptr<Kind> rowAs(const DEZ_PropertyListKit::PropertyListRef &rows, const QString &caption,
                                       int occurrence = 0)
    {
        return std::dynamic_pointer_cast<Kind>(row(rows, caption, occurrence));
    }

    // Nothing is trimmed and empty parts are kept, so a space after a comma becomes part of the
    // next word.
    static QStringList split(const char *words) { return QString::fromLatin1(words).split(QLatin1Char(',')); }
};
