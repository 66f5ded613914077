#pragma once

#include "platform/Dictionary.h"
#include "reports/definition/items/PrintItem.h"
#include "script/ScriptContextBase.h"

#include <QString>
#include <QtGlobal>

// What a band script sees of its row: eight calls, four reading the value of
// a field item of the band, one the row counter, three changing an item of
// the band copy made for this row (its text, style name or picture name).
//
// Declaring the calls costs far more than a row's script, so one context
// serves a whole report run: the engine hands it each row with SetRow before
// the script runs. The per-row constructor remains for callers that want one
// context per row.
//
// UIDs and field names compare without regard to letter case, as the engine's
// own look-ups do. No call fails: a UID no item has, an item of a kind the
// call does not serve, a missing column or a NULL value read as "", 0 or 0.0
// and change nothing. Numbers read as text in their locale-free form, dates
// as SQL date-time text, Booleans as "True"/"False"; text reads as a number
// by Val, and a number that does not fit a 64-bit integer reads as 0.
//
// Used on the report worker thread only, one row at a time.
class ScriptContext : public ScriptContextBase {
public:
    // A context without a row yet: every call reads as empty.
    ScriptContext();
    // A context for one row.
    ScriptContext(const DEZ_PrintKit::PrintBandRef &band, const DictionaryRef &fields, qint64 counter);
    ~ScriptContext() override;

    QString ClassName() const override { return QStringLiteral("ScriptContext"); }

    // The next row: the band copy the script changes, the row's field values
    // (column name to value; kept, not copied) and the row counter. The items
    // are looked up in `itemsByUID` when given (UID to PrintItem, a later
    // item of a UID having replaced an earlier one), else gathered here from
    // the band.
    void SetRow(const DEZ_PrintKit::PrintBandRef &band, const DictionaryRef &fields, qint64 counter,
                const DictionaryRef &itemsByUID = nullptr);

    // The band's items with a UID, under their UID; a later item replaces an
    // earlier one of the same UID.
    static DictionaryRef ItemsByUID(const DEZ_PrintKit::PrintBand &band);

    // ---- the band script API ----
    qint64 SC_GetCounter() const { return Counter; }
    double SC_GetFieldDoubleValue(const QString &uid) const;
    qint64 SC_GetFieldIntegerValue(const QString &uid) const;
    QString SC_GetFieldRecordsetName(const QString &uid) const;
    QString SC_GetFieldStringValue(const QString &uid) const;
    void SC_SetPicture(const QString &uid, const QString &imageName);
    void SC_SetStyle(const QString &uid, const QString &styleName);
    void SC_SetTextItemValue(const QString &uid, const QString &text);

    // Conversions of a field value, also for the engine's own use.
    static QString TextOf(const Variant &value);
    static qint64 IntegerOf(const Variant &value);
    static double DoubleOf(const Variant &value);

private:
    void declareCalls();
    DEZ_PrintKit::PrintItemRef item(const QString &uid) const;
    Variant fieldValue(const QString &uid) const;

    qint64 Counter = 0;
    DictionaryRef DictFields;
    DictionaryRef DictItems;
    DEZ_PrintKit::PrintBandRef mBand;
};
