// The report definition of DesignerCC: building it, reading it back, saving
// it to a file and opening one (see DesignerCC.h for why the class spans
// several files).

#include "reports/designer/controller/DesignerCC.h"

#include "platform/CheckedSaveFile.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/controller/DefinitionReader.h"
#include "reports/designer/controller/ReportLoadProgress.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/designer/workspace/ccDEZ_Scroller.h"
#include "reports/model/modGlobals.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <optional>

using DEZ_PrintKit::PrintBand;
using DEZ_PrintKit::PrintBandRef;

namespace {

const QString kFileVersion = QStringLiteral("FileVersion");
const QString kZadaruVersion = QStringLiteral("ZadaruVersion");
const QString kPageLayout = QStringLiteral("PageLayout");
const QString kBands = QStringLiteral("Bands");
// Far beyond any report a person designs; a larger file is not read into
// memory at all.
constexpr qint64 kMaxDefinitionBytes = 64 * 1024 * 1024;
// From this size on an opening shows its progress and can be cancelled.
constexpr qint64 kProgressFromBytes = 256 * 1024;

// The Base64 text of `bytes` broken into lines of 76 characters, as report
// files keep it.
QString base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QString text;
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        if (at > 0)
            text += QLatin1Char('\n');
        text += QString::fromLatin1(encoded.mid(at, 76));
    }
    return text;
}

bool isReportHeader(const JSONItemRef &band)
{
    const Variant type = band->Lookup(QStringLiteral("type"), Variant());
    return !type.IsNil() && TextEquals(type.StringValue(), QStringLiteral("ReportHeader"));
}

}  // namespace

// ---- building ----

QString DesignerCC::UpdateSQL()
{
    requireConnectionForBuild();
    return GetDesigner()->UpdateSQL();
}

void DesignerCC::requireConnectionForBuild() const
{
    if (!oDBWrapper || !GetDesigner()->oDBWrapper)
        throw NilObjectException(QStringLiteral("The report has no data connection to build its definition from."));
}

JSONItemRef DesignerCC::BuildReportJSON(bool tellMissingStyles)
{
    requireConnectionForBuild();
    auto *canvas = GetDesigner();
    auto json = JSONItem::NewObject();
    json->SetValue(kFileVersion, qint64(2));
    json->SetValue(kZadaruVersion, QStringLiteral("2.0.9"));
    json->SetValue(QStringLiteral("Name"), canvas->ReportName);
    json->SetValue(QStringLiteral("SQL"), UpdateSQL());
    json->SetValue(kPageLayout, BuildReportLayout());
    json->SetValue(QStringLiteral("Window"), BuildReportWindow());
    json->SetValue(QStringLiteral("Connection"), BuildReportConnection());
    json->SetValue(QStringLiteral("Styles"), BuildReportStyles(tellMissingStyles));
    json->SetValue(kBands, BuildReportBands());
    json->SetValue(QStringLiteral("WhereConditions"), BuildWhereConditions());
    if (mPrinterSetup)
        json->SetValue(QStringLiteral("Setup"), BuildReportPrinterSetup());
    // A report without constants still writes an empty set of them, so that
    // a definition reads back to the same text.
    oDBWrapper->Constants();
    json->SetValue(QStringLiteral("DBInfo"), oDBWrapper->oDBInfo->ToJSON(BuildSchemaDict(), false));
    return json;
}

JSONItemRef DesignerCC::BuildReportLayout() const
{
    const auto *canvas = GetDesigner();
    auto layout = JSONItem::NewObject();
    layout->SetValue(QStringLiteral("PageWidth"), canvas->GetWidth());
    layout->SetValue(QStringLiteral("PageHeight"), canvas->GetHeight());
    layout->SetValue(QStringLiteral("PageLeftMargin"), canvas->GetLeftMargin());
    layout->SetValue(QStringLiteral("PageRightMargin"), canvas->GetRightMargin());
    layout->SetValue(QStringLiteral("PageTopMargin"), canvas->GetTopMargin());
    layout->SetValue(QStringLiteral("PageBottomMargin"), canvas->GetBottomMargin());
    return layout;
}

JSONItemRef DesignerCC::BuildReportWindow() const
{
    const QRect bounds = window()->geometry();
    auto list = JSONItem::NewArray();
    list->Append(qint64(bounds.left()));
    list->Append(qint64(bounds.top()));
    list->Append(qint64(bounds.width()));
    list->Append(qint64(bounds.height()));
    return list;
}

JSONItemRef DesignerCC::BuildReportStyles(bool tellMissingStyles)
{
    // A script that sets a style the table lacks colours nothing when it runs:
    // the user hears of it now, while saving or starting the run.
    DEZ_PrintKit::MissingStyleSink missing;
    if (tellMissingStyles)
        missing = [](const QString &name) {
            modGlobals::MessageBox(DEZ_PrintKit::MissingScriptStyleMessage(name), QString());
        };
    const DictionaryRef styles = DEZ_PrintKit::ExtractReportStyles(&GetDesigner()->Bands, missing);
    auto list = JSONItem::NewArray();
    for (int i = 0; i < styles->Count(); ++i)
        list->Append(DEZ_PrintKit::PrintStyle::SerializeJSON(styles->ValueAt(i).ObjectAs<DEZ_PrintKit::PrintStyle>()));
    return list;
}

JSONItemRef DesignerCC::BuildWhereConditions() const
{
    auto list = JSONItem::NewArray();
    const auto &wrapper = GetDesigner()->oDBWrapper;
    if (wrapper)
        for (const auto &condition : wrapper->oDBInfo->aroQueryConditions)
            list->Append(condition->SerializeJSON());
    return list;
}

JSONItemRef DesignerCC::BuildReportPrinterSetup() const
{
    auto setup = JSONItem::NewObject();
    if (!mPrinterSetup)
        return setup;
    setup->SetValue(QStringLiteral("PrinterSetupOS"), QStringLiteral("Mac"));
    setup->SetValue(QStringLiteral("SetupString"), base64Lines(mPrinterSetup->SetupString()));
    return setup;
}

JSONItemRef DesignerCC::BuildReportBands() const
{
    auto list = JSONItem::NewArray();
    for (const PrintBandRef &band : GetDesigner()->Bands)
        list->Append(band->SerializeJSON());
    return list;
}

// ---- reading back ----

void DesignerCC::LoadReportPrinterSetup(const JSONItemRef &setup)
{
    if (!setup)
        return;
    const QString system = DefinitionReader::Text(setup, QStringLiteral("PrinterSetupOS"));
    if (system.isEmpty())
        return;
    if (!TextEquals(system, QStringLiteral("Mac"))) {
        SetPrinterSetup(nullptr);
        return;
    }
    QByteArray encoded = DefinitionReader::Text(setup, QStringLiteral("SetupString")).toUtf8();
    encoded.replace('\r', QByteArray()).replace('\n', QByteArray());
    auto fresh = std::make_shared<::PrinterSetup>();
    // The page follows the new set-up before its settings are read, as the
    // assignment always resizes; "PageLayout" decides the final page anyway.
    SetPrinterSetup(fresh);
    fresh->SetSetupString(QByteArray::fromBase64(encoded));
}

void DesignerCC::LoadReportLayout(const JSONItemRef &layout)
{
    if (!layout)
        return;
    auto number = [&](const char *key) { return DefinitionReader::PageNumber(layout, QLatin1String(key)); };
    const double width = number("PageWidth");
    const double height = number("PageHeight");
    double left = number("PageLeftMargin");
    double right = number("PageRightMargin");
    double top = number("PageTopMargin");
    double bottom = number("PageBottomMargin");
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        left = right = number("PageLeftRightMargin") / 2;
        top = bottom = number("PageTopBottomMargin") / 2;
    }
    auto *canvas = GetDesigner();
    canvas->Reset(width, height, left, right, top, bottom);
    canvas->Invalidate(false);
}

void DesignerCC::LoadReportWindow(const JSONItemRef &windowList)
{
    if (!windowList)
        return;
    const QList<qint32> values = DefinitionReader::Integers(windowList, QStringLiteral("Window"), 4);
    emit WindowSuggestion(QRect(values[0], values[1], values[2], values[3]));
}

void DesignerCC::LoadReportStyles(const JSONItemRef &styles)
{
    if (styles) {
        for (int i = 0; i < styles->Count(); ++i) {
            const JSONItemRef element = DefinitionReader::ObjectAt(styles, QStringLiteral("Styles"), i);
            auto style = std::make_shared<DEZ_PrintKit::PrintStyle>(element);
            DEZ_PrintKit::DictStyles::StoreIfMissing(style->Name, style);
        }
    }
    DEZ_PrintKit::DictStyles::StoreIfMissing(QStringLiteral("DefaultStyle"), DEZ_PrintKit::DefaultStyle());
}

void DesignerCC::LoadReportWhereConditions(const JSONItemRef &conditions)
{
    if (!conditions)
        return;
    DID_UdadezodEro::QueryConditionList read;
    const int count = conditions->Count();
    for (int i = 0; i < count; ++i)
        read.push_back(std::make_shared<DID_UdadezodEro::QueryCondition>(
            DefinitionReader::ObjectAt(conditions, QStringLiteral("WhereConditions"), i)));
    DID_UdadezodEro::QueryCondition::CheckGrouping(read);
    auto &list = GetDesigner()->oDBWrapper->oDBInfo->aroQueryConditions;
    list.insert(list.end(), read.begin(), read.end());
}

void DesignerCC::LoadReportBands(const JSONItemRef &bands, const DictionaryRef &details)
{
    if (!bands)
        return;
    DEZ_PrintKit::PrintBand::CheckReportSize(bands);
    auto *canvas = GetDesigner();
    const double printable = canvas->GetWidth() - canvas->dLeftMargin - canvas->dRightMargin;
    if (m_loadProgress)
        m_loadProgress->SetSteps(bands->Count());
    {
        // The progress steps let events through, a paint among them, and a
        // drawing canvas stacks the bands it holds from the top margin down:
        // bands still to come, at the tops of the file, then sorted in among
        // those already stacked. The canvas draws once all of them are in.
        const bool updates = canvas->updatesEnabled();
        canvas->setUpdatesEnabled(false);
        const ScopeGuard drawAgain([canvas, updates] { canvas->setUpdatesEnabled(updates); });
        DEZ_PrintKit::DesignCanvas::UIDBatch batch(*canvas);
        for (int i = 0; i < bands->Count(); ++i) {
            const JSONItemRef element = DefinitionReader::ObjectAt(bands, kBands, i);
            element->SetValue(QStringLiteral("width"), printable);
            PrintBandRef band = PrintBand::FromJSON(element, canvas, details);
            canvas->Bands.push_back(band);
            batch.AddedBand(*band);
            if (m_loadProgress)
                m_loadProgress->Step();
        }
    }

    bool haveHeader = false, haveFooter = false;
    for (const PrintBandRef &band : canvas->Bands) {
        if (TextEquals(band->BandType, QStringLiteral("ReportHeader"))) {
            haveHeader = true;
        } else if (TextEquals(band->BandType, QStringLiteral("ReportFooter"))
                   || TextEquals(band->BandType, QStringLiteral("Grand Summary Trailing"))) {
            haveFooter = true;
            band->BandType = QStringLiteral("ReportFooter");
        }
    }

    if (!haveHeader) {
        auto header = std::make_shared<PrintBand>(canvas);
        header->BandType = QStringLiteral("ReportHeader");
        header->SetTop(18);
        header->Left = 0;
        header->Width = 540;
        header->Height = 60;
        header->BorderBottom = false;
        header->Visible = false;
        canvas->Bands.insert(canvas->Bands.begin(), header);
        for (size_t i = 1; i < canvas->Bands.size(); ++i)
            canvas->Bands[i]->SetTop(canvas->Bands[i]->Top() + 60);
    }

    // The first band never counts: it is the report header in every report
    // this designer writes.
    double lowest = 0;
    for (size_t i = 1; i < canvas->Bands.size(); ++i)
        lowest = std::max(lowest, std::trunc(canvas->Bands[i]->Top() + canvas->Bands[i]->Height));

    if (!haveFooter) {
        auto footer = std::make_shared<PrintBand>(canvas);
        footer->BandType = QStringLiteral("ReportFooter");
        footer->SetTop(lowest);
        footer->Left = 0;
        footer->Width = 540;
        footer->Height = 27;
        footer->BorderTop = false;
        footer->Visible = false;
        canvas->Bands.push_back(footer);
    }
}

void DesignerCC::ReportHeaderFix(const JSONItemRef &definition)
{
    if (!definition->HasName(kBands))
        return;
    const JSONItemRef bands = DefinitionReader::Array(definition, kBands);
    if (!bands)
        return;
    int headers = 0;
    for (int i = 0; i < bands->Count(); ++i)
        if (isReportHeader(DefinitionReader::ObjectAt(bands, kBands, i)))
            ++headers;
    if (headers < 2)
        return;
    const int answer = modGlobals::Alert(
        modGlobals::Question, QStringLiteral("Multiple ReportHeader Bands Found"),
        QStringLiteral("Multiple ReportHeader bands were found on this report template. Would you like to fix this "
                       "automatically? ")
            + EndOfLine() + QStringLiteral("Do not save if the results are not as desired!"),
        QStringLiteral("Fix Template"), QStringLiteral("Don't Fix"), QString(), window());
    if (answer != 1)
        return;
    double top = 0.0;
    auto repaired = JSONItem::NewArray();
    for (int i = 0; i < bands->Count(); ++i) {
        const JSONItemRef band = DefinitionReader::ObjectAt(bands, kBands, i);
        if (isReportHeader(band) && DefinitionReader::Integer(band, QStringLiteral("index"), 0) != 0)
            continue;
        band->SetValue(QStringLiteral("top"), top);
        repaired->Append(band);
        top += DefinitionReader::Number(band, QStringLiteral("height"), 0);
    }
    definition->SetValue(kBands, repaired);
}

void DesignerCC::LoadReport(const JSONItemRef &definition, bool)
{
    Reset();
    auto *canvas = GetDesigner();
    oDBWrapper->LoadFromJSON(definition);

    LoadReportPrinterSetup(DefinitionReader::Object(definition, QStringLiteral("Setup")));
    LoadReportLayout(DefinitionReader::Object(definition, kPageLayout));
    LoadReportWindow(DefinitionReader::Array(definition, QStringLiteral("Window")));
    LoadReportStyles(DefinitionReader::Array(definition, QStringLiteral("Styles")));

    auto details = std::make_shared<Dictionary>();
    details->SetValue(kZadaruVersion, DefinitionReader::VersionNumber(definition, kZadaruVersion));
    details->SetValue(QStringLiteral("OldLeftMargin"), canvas->dLeftMargin);
    LoadReportBands(DefinitionReader::Array(definition, kBands), details);
    LoadReportWhereConditions(DefinitionReader::Array(definition, QStringLiteral("WhereConditions")));

    oDBWrapper->LoadSchema(m_schemaCallbacks, true);
    QString missing;
    if (oDBWrapper->CheckForMissingFields(canvas->Bands, missing))
        modGlobals::ErrorBox(mStrings::Error_Missing_Schema(QString()), missing);
    m_Scroller->LoadObjectList();
    canvas->Invalidate(false);
    // Sizing the page to the stored set-up while loading is no edit: the
    // report as read is where the history starts.
    canvas->aroUndo.clear();
    canvas->aroRedo.clear();
    canvas->UndoAdd(QStringLiteral("Initial State"));
    UpdateWindowTitle(canvas->ReportName);
}

// ---- opening ----

DesignerCC::HeldReport DesignerCC::holdReport() const
{
    const auto *canvas = GetDesigner();
    HeldReport held;
    held.bands = canvas->Bands;
    held.undo = canvas->aroUndo;
    held.redo = canvas->aroRedo;
    held.pageWidth = canvas->dPageWidth;
    held.pageHeight = canvas->dPageHeight;
    held.left = canvas->dLeftMargin;
    held.right = canvas->dRightMargin;
    held.top = canvas->dTopMargin;
    held.bottom = canvas->dBottomMargin;
    held.name = canvas->ReportName;
    held.path = canvas->ReportPath;
    held.wrapper = oDBWrapper;
    held.printerSetup = mPrinterSetup;
    return held;
}

void DesignerCC::restoreReport(const HeldReport &held)
{
    auto *canvas = GetDesigner();
    mPrinterSetup = held.printerSetup;
    oDBWrapper = held.wrapper;
    canvas->oDBWrapper = held.wrapper;
    // The page first, with no bands: the held bands come back exactly as
    // they were, widths included.
    canvas->Bands.clear();
    canvas->SetNewPageSize(held.pageWidth, held.pageHeight, true);
    canvas->SetMargins(held.left, held.right, held.top, held.bottom, true);
    canvas->Bands = held.bands;
    canvas->aroUndo = held.undo;
    canvas->aroRedo = held.redo;
    canvas->ReportName = held.name;
    canvas->ReportPath = held.path;
    m_Scroller->LoadObjectList();
    canvas->Invalidate(false);
    canvas->RaiseUndoChanged();
    // The held items come back as selected as they were; the inspector,
    // emptied for the report that did not open, shows them again.
    canvas->RefreshPList();
    UpdateWindowTitle(held.name);
    emit PerformUpdateToolbar();
}

bool DesignerCC::OpenReport(const QFileInfo &file)
{
    // A file that is not read leaves the report that was open, untouched:
    // the window still shows it under its own title.
    m_keptPrevious = true;
    if (file.filePath().isEmpty())
        return false;
    if (!file.isFile()) {
        TellUnreadable(file.filePath());
        return false;
    }
    QFile input(file.absoluteFilePath());
    if (!input.open(QIODevice::ReadOnly)) {
        TellUnreadable(file.absoluteFilePath());
        return false;
    }
    if (input.size() > kMaxDefinitionBytes) {
        modGlobals::ErrorBox(QStringLiteral("Invalid File"),
                               QStringLiteral("The file is too large to be a report definition."));
        return false;
    }
    const QByteArray bytes = input.readAll();
    input.close();
    const std::optional<QString> text = DefinitionReader::FileText(bytes);
    if (!text) {
        modGlobals::ErrorBox(QStringLiteral("Invalid File"),
            QStringLiteral("The report file is not UTF-8 text; opened, its other characters would be lost: ")
                + QDir::toNativeSeparators(file.absoluteFilePath()));
        return false;
    }
    m_keptPrevious = false;
    m_heldForOpen = std::make_shared<HeldReport>(holdReport());
    const ScopeGuard forget([this] { m_heldForOpen.reset(); });
    Init();
    // A save of this folder's reports that was killed may have left its new
    // file beside them.
    CheckedSaveFile::CleanFolder(file.absolutePath());
    auto *canvas = GetDesigner();
    canvas->ReportPath = SaveInfo::Of(file.absoluteFilePath());
    canvas->ReportName = file.fileName();
    bool opened = false;
    try {
        // A small file opens in a moment: no dialog, and no events handled
        // in the middle of its opening.
        std::optional<ReportLoadProgress> progress;
        if (bytes.size() >= kProgressFromBytes)
            progress.emplace(window(), file.fileName());
        m_loadProgress = progress ? &*progress : nullptr;
        const ScopeGuard done([this] { m_loadProgress = nullptr; });
        opened = OpenReportText(*text);
    } catch (const ReportLoadProgress::Cancelled &) {
        // Stopped by the user: the report they had stays, as it was.
        keepReport(*m_heldForOpen);
        return false;
    }
    if (opened)
        m_fileStamp = ReportFileStamp::Of(bytes);
    emit PerformUpdateToolbar();
    return opened;
}

void DesignerCC::TellUnreadable(const QString &path)
{
    modGlobals::MessageBox(QStringLiteral("Invalid File"),
                           QStringLiteral("The report file could not be read: ") + QDir::toNativeSeparators(path));
}

bool DesignerCC::OpenReportText(const QString &definitionText)
{
    m_keptPrevious = false;
    const HeldReport held = m_heldForOpen ? *m_heldForOpen : holdReport();
    JSONItemRef definition;
    try {
        definition = m_loadProgress ? m_loadProgress->Parse(definitionText) : JSONItem::Parse(definitionText);
    } catch (const RuntimeException &) {
        keepReport(held);
        modGlobals::ErrorBox(QStringLiteral("Invalid File"),
                               QStringLiteral("The data passed in is not a valid JSON string."));
        return false;
    }

    try {
        Init();
        // Refused with the reason like any file that does not read: given on
        // the command line, it would otherwise leave an empty window and no
        // word why.
        if (definition->IsArray())
            throw TypeMismatchException(QStringLiteral("it is a list, not a report."));
        const JSONItemRef connection = DefinitionReader::Object(definition, QStringLiteral("Connection"));
        if (!connection)
            throw KeyNotFoundException(QStringLiteral("\"Connection\" is missing."));
        RestoreConnection(connection);
        ReportHeaderFix(definition);
        if (!oDBWrapper) {
            // The user refused the connection (cancelled its prompt): the
            // report they had stays, rather than a new one in its place that
            // the window would show under the old report's title.
            keepReport(held);
            modGlobals::Alert(modGlobals::Caution, mStrings::connection_error(QString()),
                              mDesignerStrings::Couldnt_connect_to_db(QString()), mStrings::OK(QString()), QString(),
                              QString());
            return false;
        }
        shortenLockWait(oDBWrapper);
        oDBWrapper->LoadSchema(m_schemaCallbacks, false);
        GetDesigner()->oDBWrapper = oDBWrapper;
        m_Scroller->LoadObjectList();
        LoadReport(definition, false);
        return true;
    } catch (const RuntimeException &error) {
        // A definition that does not read (a value of the wrong kind, a
        // malformed band, a key its connection needs) is refused as a whole:
        // the report that was open stays, and the user is told what was
        // wrong. A new report in its place would show under the old title.
        keepReport(held);
        modGlobals::ErrorBox(QStringLiteral("Invalid File"),
                               QStringLiteral("The report could not be read: ") + error.Message());
        return false;
    }
}

void DesignerCC::keepReport(const HeldReport &held)
{
    restoreReport(held);
    m_keptPrevious = true;
}

// ---- saving ----

bool DesignerCC::WriteDefinition(const QString &path, const JSONItemRef &definition, bool compact)
{
    // Checked to the disk: a full disk keeps the old report instead of
    // putting an empty file in its place.
    const QByteArray bytes = definition->ToString(!compact).toUtf8();
    if (!CheckedSaveFile::WriteWhole(path, bytes, &m_writeError))
        return false;
    m_fileStamp = ReportFileStamp::Of(bytes);
    return true;
}

bool DesignerCC::mayReplaceReportFile(const QString &path)
{
    // Another Reports window on the same file, or another program, may have
    // saved it since: the last save would silently throw that work away.
    if (!m_fileStamp.IsRecorded() || m_fileStamp.StillMatches(path))
        return true;
    const int answer = modGlobals::Alert(modGlobals::Caution,
        QStringLiteral("\"%1\" has been changed since this window opened or saved it.")
            .arg(QFileInfo(path).fileName()),
        QStringLiteral(
            "Another Reports window or another program has saved it. Overwriting it replaces that "
            "version with this window's report. Cancel keeps the file as it is; Save As saves this "
            "report under another name."),
        QStringLiteral("Overwrite"), mStrings::Cancel(), QString(), window());
    return answer == 1;
}

void DesignerCC::SaveReport()
{
    CommitInspectorEdit();
    auto *canvas = GetDesigner();
    QString path;
    if (canvas->ReportPath.isEmpty()) {
        path = AskSaveFileName ? AskSaveFileName(QStringLiteral("MyReport")) : QString();
    } else {
        path = SaveInfo::Resolve(canvas->ReportPath);
        if (path.isEmpty()) {
            const QString suggestion = oDBWrapper ? oDBWrapper->DatabaseName() : QStringLiteral("MyReport");
            path = AskSaveFileName ? AskSaveFileName(suggestion) : QString();
        } else if (!mayReplaceReportFile(path)) {
            return;
        }
    }
    if (path.isEmpty())
        return;
    const JSONItemRef definition = BuildReportJSON();
    if (!WriteDefinition(path, definition, false)) {
        reportWriteFailure(path);
        return;
    }
    canvas->ReportPath = SaveInfo::Of(path);
    canvas->ReportName = QFileInfo(path).fileName();
    startHistoryAtSavedReport();
    emit PerformUpdateToolbar();
    UpdateWindowTitle(canvas->ReportName);
}

void DesignerCC::SaveReportAs()
{
    CommitInspectorEdit();
    const QString path = AskSaveFileName ? AskSaveFileName(QStringLiteral("MyReport")) : QString();
    if (path.isEmpty())
        return;
    auto *canvas = GetDesigner();
    // The dialog's question about replacing a file does not know that this
    // one is the report's own, saved meanwhile by someone else.
    const QString ownFile = SaveInfo::Resolve(canvas->ReportPath);
    if (!ownFile.isEmpty() && QFileInfo(path).canonicalFilePath() == QFileInfo(ownFile).canonicalFilePath()
        && !mayReplaceReportFile(path))
        return;
    const QString oldPath = canvas->ReportPath;
    const QString oldName = canvas->ReportName;
    canvas->ReportPath = SaveInfo::Of(path);
    canvas->ReportName = QFileInfo(path).fileName();
    const JSONItemRef definition = BuildReportJSON();
    if (!WriteDefinition(path, definition, true)) {
        // The report stays what it was: its old file and its unsaved changes.
        canvas->ReportPath = oldPath;
        canvas->ReportName = oldName;
        reportWriteFailure(path);
        return;
    }
    UpdateWindowTitle(canvas->ReportName);
    startHistoryAtSavedReport();
    emit PerformUpdateToolbar();
}

void DesignerCC::startHistoryAtSavedReport()
{
    // The saved report is where the history starts again, as the report read
    // from its file is: with the list left empty, the first edit after a save
    // was the list's first entry, with nothing before it to go back to, and it
    // counted as no change, so closing the window dropped it without asking.
    auto *canvas = GetDesigner();
    canvas->aroUndo.clear();
    canvas->aroRedo.clear();
    canvas->UndoAdd(QStringLiteral("Initial State"));
    emit ReportSaved();
}

QString DesignerCC::SaveReportToText()
{
    const QString text = BuildReportJSON()->ToString(false);
    startHistoryAtSavedReport();
    emit PerformUpdateToolbar();
    return text;
}

void DesignerCC::reportWriteFailure(const QString &path)
{
    modGlobals::ErrorBox(QStringLiteral("The report was not saved."),
                         QStringLiteral("It could not be written to ") + path
                             + (m_writeError.isEmpty() ? QString() : QStringLiteral(" (") + m_writeError + QLatin1Char(')'))
                             + QStringLiteral("."));
}
