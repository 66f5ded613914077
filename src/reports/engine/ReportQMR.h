#pragma once

#include "platform/Color.h"
#include "platform/DatabaseField.h"
#include "platform/Date.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/RecordSet.h"
#include "platform/Variant.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintItem.h"
#include "reports/model/ModelTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace DEZ_PrintKit {
class PrintField;
class PrintText;
}
namespace QMR_Zadaru {
class PictureBudget;
class TextItem;
}

class AggregateListObject;
class AggregateQMR;
class DataArrayQMR;
class GroupItemPF;
class QMR_Thread;
class ScriptMaster;

using AggregateListRef = std::shared_ptr<AggregateListObject>;
using AggregateQMRRef = std::shared_ptr<AggregateQMR>;
using DataArrayQMRRef = std::shared_ptr<DataArrayQMR>;
using GroupItemPFRef = std::shared_ptr<GroupItemPF>;
using ScriptMasterRef = std::shared_ptr<ScriptMaster>;

// The report engine: one object turns one report definition and its data into
// laid-out pages. The preview makes a new engine for every run: it constructs
// it and asks the two run checks on the main thread, takes the run's copies
// (PrepareRun) once the run-time answers are in, and calls CreateReport on the
// report worker thread. While a run goes on nothing but Kill touches the
// object from another thread.
//
// The run works on copies: the designer's wrapper (its conditions, schema and
// connection) and its definition stay untouched whatever the run does, and
// the run opens and closes its own read-only connection.
class ReportQMR {
public:
    using PageArray = std::vector<QMR_Zadaru::PageRef>;
    using PageArrayRef = std::shared_ptr<PageArray>;

    // Loads the visible bands and, when the wrapper's condition list is empty,
    // the definition's conditions into it. No query is built here.
    ReportQMR(DID_UdadezodEro::DBWrapperRef wrapper, JSONItemRef definition);
    ~ReportQMR();
    ReportQMR(const ReportQMR &) = delete;
    ReportQMR &operator=(const ReportQMR &) = delete;

    // ---- main thread, before the run ----
    bool ReportCanRun() const;
    bool HasDynamicVariables() const;
    // Takes deep copies of the wrapper (conditions with their run-time
    // answers included) and of the definition for the run. Main thread, after
    // the parameter entry; a run not prepared makes its copies itself.
    void PrepareRun();

    // ---- the run (worker thread) ----
    // The run over the database: returns aroPage (empty after an error).
    PageArrayRef CreateReport(const DID_UdadezodEro::DBWrapperRef &wrapper, QMR_Thread *thread);
    // The run over in-memory rows: nil when the array holds no rows.
    PageArrayRef CreateReport(const DataArrayQMRRef &data, QMR_Thread *thread);

    // ---- stopping (any thread) ----
    // Asks the run to stop: sets the run's flag and cancels its script
    // runner. The run unwinds with ThreadEndException at its next yield
    // point; the query and the scripts watch the flag themselves.
    void Kill();
    bool Killed() const { return m_killed->load(std::memory_order_acquire); }
    // The flag the query and the script runner watch.
    const std::atomic<bool> *StopFlag() const;

    QString DateFormatLocale(const QString &code, const std::optional<Date> &date) const;
    double GetPageHeight() const { return dPageHeightPt; }
    double GetPageWidth() const { return dPageWidthPt; }

    // ---- public properties ----
    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    GroupItemPFRef oReportFooterGroup;
    JSONItemRef oReportJSON;
    // The least time between two page counts sent while the pages are laid
    // out (on the clock in force); the first and the last count always go.
    // A count per page woke the main thread hundreds of times a second for
    // a label nobody can read that fast. 0 sends every one.
    qint64 PageProgressIntervalUs = 100000;
    // Called on the worker with each page count just handed to the window.
    // A test holds the run there until the window has answered, as no
    // machine's speed then decides how far the run gets first.
    std::function<void(qint64 pages)> PageCountSent;

    // Read access for the preview and the tests.
    const PageArrayRef &Pages() const { return aroPage; }
    const std::vector<GroupItemPFRef> &Rows() const { return aroRows; }
    const QStringList &ScriptErrors() const { return arsScriptError; }
    const QString &LastError() const { return sLastError; }
    const std::vector<DEZ_PrintKit::PrintBandRef> &Bands() const { return aroBands; }
    const DictionaryRef &ZadaruStyles() const { return dictZadaruStyles; }

protected:
    // The steps of a run are protected rather than private so that the tests'
    // subclass can call them one by one.

    // ---- loading ----
    std::vector<DEZ_PrintKit::PrintBandRef> AllBands() const;
    void ClearBandReferences();
    void ExtractBandInfo(const JSONItemRef &bands);
    void LoadReportBands(const JSONItemRef &bands);
    void LoadReportLayout(const JSONItemRef &layout);
    void LoadReportWhereConditions(const JSONItemRef &conditions);
    void SetupZadaruStyles(const JSONItemRef &styles);
    void Reset();
    // Yield point: a set stop flag unwinds the run with ThreadEndException.
    // (Inline: asked for every design item of every row.)
    void CheckKilled() const
    {
        if (Killed())
            throwKilled();
    }

    // ---- pages ----
    QMR_Zadaru::PageRef CreateNewPage(double &y, double &rowLimit, qint64 rowIndex, bool firstPage);
    // The lowest bottom edge a row may reach on any page.
    double RowLimit() const;
    // Whether a page after the first leaves any room for rows.
    bool LaterPagesHoldRows() const;
    void AppendPageFooter(const QMR_Zadaru::PageRef &page, qint64 rowIndex);
    GroupItemPFRef CreatePageFooter(qint64 rowIndex);
    // Puts the row's background in where its colours ask for one; gives the
    // row's height as it then stands (the height of its box).
    double ApplyRowColoring(const GroupItemPFRef &row);
    void ApplyRowsToPage();
    // Copies reaching below `limit` are cut there; none begins at or below it.
    double RepeatEachPage(const QMR_Zadaru::PageRef &page, qint64 bandIndex, qint64 top,
        const DictionaryRef &repeats, double limit = std::numeric_limits<double>::infinity());

    // ---- output items ----
    QMR_Zadaru::ItemList CreateItems(const DEZ_PrintKit::PrintItemRef &item, const DEZ_PrintKit::PrintBandRef &band);
    QMR_Zadaru::ItemList CreateItems(const DEZ_PrintKit::PrintItemRef &item, const DEZ_PrintKit::PrintBandRef &band,
                                     const DictionaryRef &row);
    QMR_Zadaru::ItemList CreateItems(const DEZ_PrintKit::PrintItemRef &item, const DEZ_PrintKit::PrintBandRef &band,
                                     const RecordSetRef &row);

    // ---- messages ----
    void UpdateUI(const QString &key, const QString &value);
    // The run's connection failed: its message as the run's error, marked
    // "locked" when another program held the file.
    void TellDatabaseError(const DID_UdadezodEro::DBWrapper &run);

    // ---- record walk, rows, aggregates and tokens ----
    qint64 CreateRows(const RecordSetRef &records, qint64 iBandIndex, const DictionaryRef &dictGroupValues,
                      const DictionaryRef &dictGroupAggregates);
    qint64 CreateRows(const DataArrayQMRRef &data, qint64 iBandIndex, const DictionaryRef &dictGroupValues,
                      const DictionaryRef &dictGroupAggregates);
    void FindTrailersToSkip();
    GroupItemPFRef CreateRow(const DictionaryRef &values, const DEZ_PrintKit::PrintBandRef &band, bool evenRow);
    GroupItemPFRef CreateRow(const RecordSetRef &records, const DEZ_PrintKit::PrintBandRef &band, bool evenRow);
    void ProcessTextBorderItems(const std::shared_ptr<DEZ_PrintKit::PrintText> &text, QMR_Zadaru::ItemList &items);
    // No picture: a null QImage.
    QImage DBFieldToPicture(const DatabaseField &field) const;
    // A row dictionary's value of an image field (its bytes, read by the
    // database kind as a record's field would be).
    QImage DBFieldToPicture(const Variant &value) const;
    // What the pictures of a run may take: its image fields once decoded
    // and the copies the renderers scale them to, together.
    static constexpr qint64 MaxDecodedPictureBytes = 512LL * 1024 * 1024;
    // The budget a run starts with (smaller in tests).
    qint64 PictureBudgetBytes = MaxDecodedPictureBytes;
    // The current run's picture budget; its image items carry it.
    std::shared_ptr<QMR_Zadaru::PictureBudget> RunPictureBudget() const;
    // Encoded picture bytes as a picture, each distinct one decoded once per
    // run; a null QImage for bytes that are no picture or that would take
    // the run past MaxDecodedPictureBytes.
    QImage DecodePicture(const QByteArray &bytes) const;
    void ProcessAggregate(const Variant &value, const AggregateQMRRef &aggregate);
    void SetupAggregatesDictionary(const DEZ_PrintKit::PrintBandRef &band, DictionaryRef &table);
    void SetupReportHeaderFooterAggregates();
    void ProcessGroupAggregates(const GroupItemPFRef &row, const DictionaryRef &table);
    void ProcessReportHeaderFooterAggregates(const GroupItemPFRef &row);
    void ReplaceAggregateData(const GroupItemPFRef &row, const std::vector<AggregateQMRRef> &aggregates);
    AggregateQMRRef GetHeaderFooterAggregate(const std::shared_ptr<QMR_Zadaru::TextItem> &item);
    DEZ_PrintKit::PrintBandRef ProcessBandScript(const DictionaryRef &values, const DEZ_PrintKit::PrintBandRef &band);
    DEZ_PrintKit::PrintBandRef ProcessBandScript(const RecordSetRef &records, const DEZ_PrintKit::PrintBandRef &band);
    void ProcessHeadersFooters();
    QString GetQueryParameters() const;

    // ---- properties (declaration order of the engine's table) ----
    std::vector<DEZ_PrintKit::PrintBandRef> aroBands;
    PageArrayRef aroPage;
    std::vector<AggregateQMRRef> aroReportHeaderFooterAggregates;
    std::vector<GroupItemPFRef> aroRows;
    QStringList arsScriptError;
    double dBottomMarginPt = 0;
    DictionaryRef dictAggregates;
    DictionaryRef dictCounter;
    DictionaryRef dictEvenOddCounter;
    DictionaryRef dictMetadata;
    DictionaryRef dictZadaruStyles;
    DictionaryRef dictSkipTrailingBand;
    double dLeftMarginPt = 0;
    double dPageHeightPt = 0;
    double dPageWidthPt = 0;
    double dReportHeaderHeight = 0;
    double dRightMarginPt = 0;
    double dTopMarginPt = 0;
    std::optional<Date> dtReport;
    qint64 iHighestBreak = 0;
    qint64 iLastGroupChange = 0;
    bool mbGroupHadNoData = false;
    // Not owned: the thread owns the engine.
    QMR_Thread *moReportThread = nullptr;
    DEZ_PrintKit::PrintBandRef oPageFooter;
    DEZ_PrintKit::PrintBandRef oPageHeader;
    DEZ_PrintKit::PrintBandRef oReportFooter;
    DEZ_PrintKit::PrintBandRef oReportHeader;
    GroupItemPFRef oReportHeaderRow;
    ScriptMasterRef oScriptRunner;
    QString sLastError;

private:
    // One data row as the item builders read it: the value under a field's
    // alias, and for a record the field itself (pictures read it).
    struct RowValue {
        bool present = false;
        Variant value;
        // A cell of the record set at hand, read where it stands instead of
        // copied into value (every field of every row is read so).
        const Variant *cell = nullptr;
        std::optional<DatabaseField> field;
        const Variant &Value() const { return cell ? *cell : value; }
    };
    // What Kill reaches; shared with the worker thread's kill actions, which
    // may outlive the engine.
    struct StopState;

    static RowValue SavedValue(const DEZ_PrintKit::PrintItemRef &item, const DictionaryRef &row,
                               const GroupItemPF *source);
    GroupItemPFRef CreateRowFromSaved(const GroupItemPFRef &source, const DEZ_PrintKit::PrintBandRef &band,
                                      bool evenRow);
    QMR_Zadaru::StyleSetRef StyleNamed(const QString &name) const;
    // The makers below append to the list they are given (a row's maker
    // hands every design item the same list).
    void FillItems(const DEZ_PrintKit::PrintItemRef &item, const DEZ_PrintKit::PrintBandRef &band, const RowValue &row,
                   QMR_Zadaru::ItemList &items);
    // True when what it appended already carries its design item's tag and
    // format mark.
    bool AppendItems(const DEZ_PrintKit::PrintItemRef &item, const DEZ_PrintKit::PrintBandRef &band,
                     const RecordSetRef &row, QMR_Zadaru::ItemList &items);
    // A field's text from its value, by the kind of its format (FormatKind).
    void SetFieldText(QMR_Zadaru::TextItem &target, const DEZ_PrintKit::PrintField &field, const Variant &value,
                      bool present, int formatKind);
    // The text SetFieldText gives a field of a present row.
    QString FieldText(const DEZ_PrintKit::PrintField &field, const Variant &value, int formatKind);
    void SuppressDuplicates(const GroupItemPFRef &row, Dictionary &lastValues);
    static GroupItemPFRef CloneRow(const GroupItemPFRef &row);
    const GroupItemPFRef &RowAt(qint64 index) const;
    // The pages laid out so far, to the main thread as "msg", unless the
    // last count went less than PageProgressIntervalUs ago; then it waits
    // for the next count or for FlushPageProgress.
    void SendPageProgress();
    // Sends the count that is waiting, if any.
    void FlushPageProgress();
    void SendPageCount(qint64 count);
    // A header or footer row placed on the page at `page` in aroPage: its
    // texts' tokens are replaced once every page is laid out.
    struct TokenRow {
        size_t page;
        GroupItemPFRef row;
    };
    // Appends `row` to `page` (the next in aroPage), noting it when it is a
    // header or footer: asking every row of every page again afterwards cost
    // a walk over all of them, each long out of the cache.
    void PlaceRow(const QMR_Zadaru::PageRef &page, const GroupItemPFRef &row);
    // The tokens of the rows noted (ProcessHeadersFooters for the rows it
    // finds on the pages).
    void ReplacePageTokens(const std::vector<TokenRow> &rows);
    JSONItemRef RunDefinition() const;
    bool PrepareDefinition(const JSONItemRef &definition);
    void StartRecordWalk();
    void FinishRun(const QString &chainError);
    void WatchThread(QMR_Thread *thread);

    // The run's own copies (PrepareRun); the designer's objects stay in
    // oDBWrapper and oReportJSON until the run swaps these in.
    DID_UdadezodEro::DBWrapperRef m_runWrapper;
    JSONItemRef m_runJSON;
    std::shared_ptr<StopState> m_stop;
    // The page count's sending during one layout: when it last went (none
    // yet: nullopt) and the count held back since.
    std::optional<qint64> m_progressSentUs;
    std::optional<qint64> m_progressWaiting;
    // The rows PlaceRow noted during the last layout, and the last group type
    // it asked about with its answer (a band's rows share their type's text).
    std::vector<TokenRow> m_tokenRows;
    QString m_placedType;
    bool m_placedTypeHasTokens = false;
    // Its flag, read at every yield point.
    const std::atomic<bool> *m_killed;
    [[noreturn]] static void throwKilled();

    // What a run looks up again and again (resolved styles, the locale's
    // number separators, a record set's column positions, the plain fill
    // styles of spacers and row backgrounds): found once per run, renewed by
    // Reset, so the next run sees a changed definition or style table.
    struct RunCache;
    struct DesignText;
    std::shared_ptr<RunCache> m_runCache;
    // Asked several times for every item of every row: the look-up stays
    // where it is asked.
    RunCache &runCache() const { return m_runCache ? *m_runCache : makeRunCache(); }
    RunCache &makeRunCache() const;
    QMR_Zadaru::StyleSetRef PlainFill(const Color &colour) const;
    // As the public maker, telling the caller what the run keeps of the
    // design text (nullptr when nothing).
    void MakeItems(const DEZ_PrintKit::PrintItemRef &item, const DEZ_PrintKit::PrintBandRef &band,
                   QMR_Zadaru::ItemList &items, DesignText **kept);
    void AddFormatMark(QMR_Zadaru::Item &item, const QString &format) const;
    // The mark AddFormatMark gives an item without metadata, shared.
    std::shared_ptr<QMR_Zadaru::IMetadata> FormatMark(const QString &format) const;
    // The group table's lists of running aggregates, in its order (read once
    // per body band: the table changes only between bands).
    static std::vector<AggregateListRef> aggregateLists(const DictionaryRef &table);
    // Folds a row's values into those lists.
    void foldGroupAggregates(const GroupItemPF &row, const std::vector<AggregateListRef> &lists);

    // ---- record walk, rows, aggregates and tokens ----
    // The walk's own per-run state (the date formatters), defined with the
    // walk.
    struct WalkState;
    std::shared_ptr<WalkState> m_walk;
    WalkState &walkState() const;

    qint64 walkRows(RecordSetInterface &source, const RecordSetRef &records, const DataArrayQMRRef &memory, qint64 p,
                    DictionaryRef dictGroupValues, const DictionaryRef &dictGroupAggregates);
    qint64 walkTrailer(const DEZ_PrintKit::PrintBandRef &band, qint64 p, bool evenRow,
                       const DictionaryRef &dictGroupAggregates);
    Variant groupFieldValue(const RecordSetInterface &source, const RecordSetRef &records, const QString &name);
    qint64 walkBody(RecordSetInterface &source, const RecordSetRef &records, const DataArrayQMRRef &memory,
                    const DEZ_PrintKit::PrintBandRef &band, qint64 p, const DictionaryRef &dictGroupValues,
                    const DictionaryRef &dictGroupAggregates);
    GroupItemPFRef walkRow(const RecordSetRef &records, const DataArrayQMRRef &memory,
                           const DEZ_PrintKit::PrintBandRef &band, bool evenRow);
    GroupItemPFRef findGroupHeaderRow(const QString &groupBy) const;
    bool hasBodyBand() const;
    template <class Script, class Group, class Items>
    GroupItemPFRef buildRow(DEZ_PrintKit::PrintBandRef band, bool evenRow, Script runScript, Group makeGroup,
                            Items makeItems);
    qint64 countScriptRow(const DEZ_PrintKit::PrintBand &band);
    DEZ_PrintKit::PrintBandRef runBandScript(const DEZ_PrintKit::PrintBandRef &band, const DictionaryRef &fields,
                                             qint64 count);
    // ---- end of record walk ----
};
