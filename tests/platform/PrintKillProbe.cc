// Draws a print into its staging file, page after page, until it is killed;
// says "page <n>" after each page so that the killer knows it is under way.

#include "platform/PrintStagingFile.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    PrintStagingFile staging;
    if (!staging.Open()) {
        std::fprintf(stderr, "%s\n", qPrintable(staging.ErrorString()));
        return 1;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(staging.FileName());
    QPainter painter;
    if (!painter.begin(&printer))
        return 1;
    for (long n = 1;; ++n) {
        painter.drawText(100, 100, QStringLiteral("page %1").arg(n));
        printer.newPage();
        std::printf("page %ld\n", n);
        std::fflush(stdout);
    }
}
