#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPrinter;

// A report's printer set-up: the sheet and its resolution as the page-setup
// dialog left them. The sheet is kept in device dots at HorizontalResolution
// (dots per inch), as printing and the designer's page size read it. Its
// settings travel through report files as SetupString, an opaque text that
// only this class reads; a text from a damaged or foreign file leaves the
// defaults in place rather than failing.
class PrinterSetup {
public:
    // The platform's defaults: a US Letter portrait sheet at 72 dots per
    // inch, no maximum resolution.
    PrinterSetup();

    // The sheet in device dots (whole numbers) and where its top-left corner
    // lies in the printer graphics' coordinates.
    int PageWidth() const;
    int PageHeight() const;
    int PageLeft() const;
    int PageTop() const;

    int HorizontalResolution() const { return m_horizontalResolution; }
    int VerticalResolution() const { return m_verticalResolution; }
    void SetResolution(int horizontal, int vertical);
    // Upper limits for the printer graphics' resolution (0: none).
    int MaxHorizontalResolution = 0;
    int MaxVerticalResolution = 0;

    // The sheet, orientation and margins in points.
    const QPageLayout &PageLayout() const { return m_layout; }
    void SetPageLayout(const QPageLayout &layout);

    // The settings as one text, and back. An unreadable text changes
    // nothing and answers false.
    QByteArray SetupString() const;
    bool SetSetupString(const QByteArray &text);

    // Between this set-up and a printer of the platform's print dialogs.
    void ApplyTo(QPrinter &printer) const;
    void TakeFrom(const QPrinter &printer);

private:
    QPageLayout m_layout;
    int m_horizontalResolution = 72;
    int m_verticalResolution = 72;
};

using PrinterSetupRef = std::shared_ptr<PrinterSetup>;
