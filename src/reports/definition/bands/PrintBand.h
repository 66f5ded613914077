#pragma once

#include "platform/Dictionary.h"
#include "reports/definition/items/PrintItem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace DEZ_PrintKit {

class PrintField;
using PrintFieldRef = std::shared_ptr<PrintField>;

// One horizontal section of a report definition: its kind, grouping and
// ordering, flags, script and the items it owns, in stacking order (the first
// item lies at the back). Bands live in shared pointers, so that their items
// can point back at them without owning them.
class PrintBand : public PrintItem, public std::enable_shared_from_this<PrintBand> {
public:
    // The canvas constructor: every property at its initial value.
    explicit PrintBand(DesignCanvas *canvas = nullptr);
    ~PrintBand() override;

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintBand"); }

    // Builds a band from its JSON object. `canvas` and `details` are given by
    // the designer's loader and absent for the report engine. A value the
    // reader refuses, an unknown item "type" or a malformed item fails with an
    // exception whose message names the band and the key; nothing is kept.
    static PrintBandRef FromJSON(const JSONItemRef &json, DesignCanvas *canvas, const DictionaryRef &details);

    // What one report file may hold (the README names these): far more than
    // any report a person builds, and few enough that opening the file stays
    // a matter of seconds on the designer's thread.
    static constexpr int MaxBandsPerReport = 10000;
    static constexpr qint64 MaxItemsPerReport = 100000;
    // OutOfBoundsException with the reason when the "Bands" of a report
    // hold more bands or items than that; read before anything is built.
    static void CheckReportSize(const JSONItemRef &bands);

    // A copy with new copies of every item (the copy constructor and Clone of
    // the band); links to other bands, details and the parent are left out.
    static PrintBandRef CopyOf(const PrintBand &source);
    PrintBandRef CloneBand() const { return CopyOf(*this); }

    void AppendItem(const PrintItemRef &item);
    void Debug_ListItemsInBand() const {}
    // Builds items from an array of item objects and appends them. `offset`
    // moves each new item right and down; `select` sets its selection; with a
    // canvas, a UID another item uses is replaced by a free one.
    void DeserializeItems(const JSONItemRef &items, DesignCanvas *canvas, qint64 offset, bool select);

    JSONItemRef SerializeJSON() const override;

    // ---- items ----
    PrintItemList &Items() { return maroItems; }
    const PrintItemList &Items() const { return maroItems; }
    PrintItemRef ItemAtIndex(qint64 index) const;
    bool RemoveItem(const PrintItemRef &item);

    // ---- accessors ----
    const QString &OrderBy() const { return mOrderBy; }
    void SetOrderBy(const QString &orderBy) { mOrderBy = orderBy; }
    const QString &Script() const { return mScript; }
    // Trimmed, with curly double quotes made straight.
    void SetScript(const QString &script);
    int PaddingTop() const;
    int PaddingBottom() const;
    void UpdateMinimumHeight();

    bool IsHeaderFooter() const;
    // 0 when type, group and order are equal, otherwise -1 (also for none).
    int Operator_Compare(const PrintBand *other) const;

    // ---- fields, tables, aggregates ----
    std::vector<PrintFieldRef> GetAggregateFields() const;
    bool HasAggregates() const { return !GetAggregateFields().empty(); }
    std::vector<PrintFieldRef> ExtractPrintFields(const std::vector<PrintBandRef> *bands) const;
    QStringList ExtractFieldNamesFromBand(bool imageForm, bool bareAlias, QStringList *list) const;
    QStringList ExtractFieldNamesFromBand(const QString &databaseKind, QStringList *list) const;
    static QStringList ExtractTablesFromBand(const QStringList *texts, const QString &leaveOut, const QString &extra);
    static PrintBandRef GetTrailingBand(const std::vector<PrintBandRef> &bands, const PrintBand &band);
    static void SortBandsByTop(std::vector<PrintBandRef> &bands);
    bool AliasExists(const QString &alias, const std::vector<PrintFieldRef> *fields) const;

    // ---- sizes ----
    void CalcHeight(GraphicsSurface &g);
    void CalcWidth();
    QString CheckGroupByFields() const;

    // ---- designer drawing ----
    // The body's height on the design canvas. A band read with a negative
    // height takes no room there, so that the bands below it keep their
    // places and their strips; the height itself stays as it was read.
    double DesignHeight() const { return Height < 0 ? 0.0 : Height; }
    void DrawPass1(GraphicsSurface &g, double scale, bool offsetByIndex);
    void DrawPass2(GraphicsSurface &g, double scale, bool offsetByIndex);

    // ---- properties by name ----
    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    // ---- properties ----
    bool Alternate = false;
    Color AlternateColor{255, 255, 255, 0};
    QString BandType;
    bool BorderBottom = false;
    bool BorderTop = false;
    DictionaryRef dDetails;
    qint64 DesignerStartY = 0;
    QString GroupBy;
    qint64 Index = 0;
    qint64 Limit = 0;
    double MinimumHeight = 0;
    bool PageBreak = false;
    bool RepeatEachPage = false;
    bool SelectionSearch = false;
    // Set by the report engine while it runs; never owning, never copied.
    std::weak_ptr<PrintBand> oHeaderBand;
    std::weak_ptr<PrintBand> oTrailingBand;
    DesignCanvas *Parent = nullptr;

private:
    void readJSON(const JSONItemRef &json);
    void shiftOldItem(PrintItem &item) const;

    PrintItemList maroItems;
    QString mOrderBy;
    QString mScript;
    // True only while the band is built from its file: files older than
    // version 2 shift their items' positions then, never on a later paste.
    bool m_loadingFromFile = false;
};

}  // namespace DEZ_PrintKit
