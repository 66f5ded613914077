#include "reports/designer/controller/DesignerCC.h"

#include "reports/data/DID_UdadezodEro/SchemaDesigner.h"

#include <QPointer>
#include <QShowEvent>

// The schema loader holds its designer by shared pointer; the container is
// owned by its window, so the loader gets this small go-between, which
// forgets the container when it goes.
class DesignerCC::SchemaCallbacks : public DID_UdadezodEro::SchemaDesigner {
public:
    explicit SchemaCallbacks(DesignerCC *owner) : m_owner(owner) {}
    void UpdateLoadStatus(const QString &text) override
    {
        if (m_owner)
            m_owner->UpdateLoadStatus(text);
    }
    bool FieldAddIsOkay(const QString &table, const QString &field) override
    {
        return m_owner && m_owner->FieldAddIsOkay(table, field);
    }
    bool TableViewAddIsOkay(const QString &name) override { return m_owner && m_owner->TableViewAddIsOkay(name); }

private:
    QPointer<DesignerCC> m_owner;
};

DesignerCC::DesignerCC(QWidget *parent) : QWidget(parent), m_schemaCallbacks(std::make_shared<SchemaCallbacks>(this))
{
    resize(860, 600);
}

DesignerCC::~DesignerCC() = default;

void DesignerCC::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

DEZ_PrintKit::DesignCanvasWidget *DesignerCC::GetDesigner() const
{
    return nullptr;
}

void DesignerCC::SetPrinterSetup(PrinterSetupRef setup)
{
    mPrinterSetup = std::move(setup);
    ResizePage();
}

void DesignerCC::NewConnection(const DID_UdadezodEro::DBWrapperRef &wrapper)
{
    if (!wrapper)
        return;
    if (oDBWrapper)
        oDBWrapper->Close();
    oDBWrapper = wrapper;
    oDBWrapper->LoadSchema(m_schemaCallbacks, false);
    UpdateWindowTitle(QString());
    Init();
}

void DesignerCC::NewConnection(const QString &connection)
{
    if (!ConnectionDialog)
        return;
    NewConnection(ConnectionDialog(connection));
}

void DesignerCC::RescanSchema(bool keepManual)
{
    if (!oDBWrapper)
        return;
    oDBWrapper->LoadSchema(m_schemaCallbacks, keepManual);
}

bool DesignerCC::FieldAddIsOkay(const QString &table, const QString &column)
{
    return FieldAddCheck ? FieldAddCheck(table, column) : false;
}

bool DesignerCC::TableViewAddIsOkay(const QString &name)
{
    return TableViewAddCheck ? TableViewAddCheck(name) : false;
}

void DesignerCC::UpdateLoadStatus(const QString &message)
{
    emit LoadStatusUpdate(message);
}

bool DesignerCC::ShowBoundaries() const { return true; }
void DesignerCC::SetShowBoundaries(bool) {}
bool DesignerCC::ShowInvisibleItems() const { return true; }
void DesignerCC::SetShowInvisibleItems(bool) {}

std::vector<DEZ_PrintKit::PrintBandRef> &DesignerCC::Bands() const
{
    static std::vector<DEZ_PrintKit::PrintBandRef> none;
    return none;
}

JSONItemRef DesignerCC::BuildReportJSON() { return JSONItem::NewObject(); }
QString DesignerCC::UpdateSQL() { return QString(); }
QString DesignerCC::ReportName() const { return QString(); }
bool DesignerCC::OpenReport(const QFileInfo &) { return false; }
bool DesignerCC::OpenReportText(const QString &) { return false; }
void DesignerCC::SaveReport() {}
void DesignerCC::SaveReportAs() {}
QString DesignerCC::SaveReportToText() { return QString(); }
void DesignerCC::Undo() {}
void DesignerCC::Redo() {}
int DesignerCC::UndoCount() const { return -1; }
int DesignerCC::RedoCount() const { return -1; }
QString DesignerCC::UndoText(int) const { return QString(); }
QString DesignerCC::RedoText(int) const { return QString(); }
void DesignerCC::EditBands() {}
void DesignerCC::EditConstants() {}
void DesignerCC::EditDataFilter() {}
void DesignerCC::EditRelations() {}
void DesignerCC::AddHTMLLinks() {}
void DesignerCC::UpdateStyles() {}
DictionaryRef DesignerCC::RuntimeCache() { return std::make_shared<Dictionary>(); }
void DesignerCC::SetRuntimeCache(const DictionaryRef &) {}

void DesignerCC::PList_PropertyChanged(const QString &) {}
void DesignerCC::Scroller_UndoChanged() { emit UndoChanged(); }
void DesignerCC::Scroller_MouseCoordinates(int x, int y) { emit MouseCoordinates(x, y); }
void DesignerCC::Scroller_BandCoordinates(const QString &bandType, int x, int y) { emit BandCoordinates(bandType, x, y); }
void DesignerCC::Scroller_PerformUpdateToolbar() { emit PerformUpdateToolbar(); }
void DesignerCC::imSplitter1_Open() {}
void DesignerCC::Event_Open() { Init(); }
void DesignerCC::Init() { emit PerformUpdateToolbar(); }
void DesignerCC::Reset() {}
void DesignerCC::ResizePage() {}

void DesignerCC::UpdateWindowTitle(const QString &name)
{
    QString title = QStringLiteral("Zadaru Designer");
    if (oDBWrapper)
        title += QStringLiteral(" (") + oDBWrapper->Type + QStringLiteral(": ") + oDBWrapper->DatabaseName()
                 + QStringLiteral(")");
    if (!name.trimmed().isEmpty())
        title += QStringLiteral(" - ") + name;
    emit TitleChange(title);
}
