// The report kit's texts and the designer preference store: what one text
// accessor costs without translations (anchor: copying a QString), and what
// reading and writing a store of 1,000 records costs (anchor: writing and
// reading back the same bytes through QSaveFile and QFile with a JSON parse).

#include "platform/JSONItem.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Three loops time a string copy and two mStrings accessors, and two more time a preference store
// on disk. FillStore writes that store into one temporary folder before the timed loops begin.
// PreferencesModule keeps its settings in static state, so each store benchmark fills it again and
// does not rely on another having run first.
void BM_QStringCopy(benchmark::State &state)
{
    const QString text = QStringLiteral("Add Band(s)");
    for (auto _ : state) {
        QString copy = text;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_QStringCopy);

void BM_TextAccessor(benchmark::State &state)
{
    for (auto _ : state) {
        QString text = mStrings::Add_Bands();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TextAccessor);

void BM_TextAccessorNonAscii(benchmark::State &state)
{
    for (auto _ : state) {
        QString text = mStrings::The_Table_or_VIew_Does_Not_Exist();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TextAccessorNonAscii);

QTemporaryDir &Root()
{
    static QTemporaryDir dir;
    return dir;
}

// The folder, file name and secret backend are set before Reset and ReadPrefs, so the reading
// already works on the temporary folder and the in-memory backend.
void FillStore()
{
    PreferencesModule::SetApplicationDataFolder(Root().path());
    PreferencesModule::SetExecutableFile(QStringLiteral("tbDuzuzaririr"));
    SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
    PreferencesModule::Reset();
    PreferencesModule::ReadPrefs();
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("Preference%1").arg(i);
        // Mixes the kinds evenly: Preference0 is a string, Preference1 the integer 1000,
        // Preference2 true and Preference5 false.
        switch (i % 3) {
        case 0: PreferencesModule::SetPref(name, QStringLiteral("String"), QStringLiteral("value number %1").arg(i)); break;
        case 1: PreferencesModule::SetPref(name, QStringLiteral("Integer"), qint64(i) * 1000); break;
        default: PreferencesModule::SetPref(name, QStringLiteral("boolean"), i % 2 == 0); break;
        }
    }
    PreferencesModule::WritePrefs();
}

void BM_PlainFileRoundTrip(benchmark::State &state)
{
    FillStore();
    const QString path = PreferencesModule::GetPreferencesFile();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    // Read once before the loop. Each pass writes these same bytes back, so the next one parses
    // identical input, and turning JSON into text is not part of the anchor.
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const JSONItemRef json = JSONItem::Parse(QString::fromUtf8(f.readAll()));
        benchmark::DoNotOptimize(json);
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // QSaveFile writes to a temporary file, and only commit puts it in place of the old one.
        out.commit();
    }
}
BENCHMARK(BM_PlainFileRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ReadPrefsWritePrefs1000(benchmark::State &state)
{
    FillStore();
    for (auto _ : state) {
        // Dropping the loaded state first makes each pass start from the file, not from the
        // previous pass's records.
        PreferencesModule::Reset();
        PreferencesModule::ReadPrefs();
        const bool ok = PreferencesModule::WritePrefs().ok;
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ReadPrefsWritePrefs1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Nothing here draws or needs fonts, so the core application is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
