// libFuzzer target: reads the input as one band object of a report file, as
// the designer does (a canvas, a version-1 details dictionary) and as the
// report engine does (neither); a band that loads is written, copied, written
// again (both texts must agree) and painted. Whatever the input, the reader
// must end in a band or one of the platform's exceptions.

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/model/PreferencesModule.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace DEZ_PrintKit;

namespace {

void exercise(const JSONItemRef &json, DesignCanvas *canvas, const DictionaryRef &details)
{
    PrintBandRef band;
    try {
        band = PrintBand::FromJSON(json, canvas, details);
    } catch (const RuntimeException &) {
        return;
    }
    const QString written = band->SerializeJSON()->ToString();
    const PrintBandRef copy = band->CloneBand();
    if (copy->SerializeJSON()->ToString() != written)
        std::abort();
    if (!canvas)
        return;
    canvas->Bands.assign({band});
    try {
        RecordingSurface page(300, 200);
        canvas->Draw(page);
    } catch (const RuntimeException &) {
        // Sizes no integer holds are refused while drawing.
    }
    canvas->Bands.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    PreferencesModule::SetApplicationDataFolder(home.path());
    DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Any box the reader asks for is answered, never shown; one recorder
    // per input, so that the records do not pile up.
    DialogRecorder dialogs;
    JSONItemRef json;
    try {
        json = JSONItem::Parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const RuntimeException &) {
        return 0;
    }
    static DesignCanvas canvas;
    auto details = std::make_shared<Dictionary>();
    details->SetValue(QStringLiteral("ZadaruVersion"), 1);
    details->SetValue(QStringLiteral("OldLeftMargin"), 36);
    exercise(json, &canvas, details);
    exercise(json, nullptr, nullptr);
    return 0;
}
