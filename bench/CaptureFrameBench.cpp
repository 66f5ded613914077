// The anchor for the capture cost measured in the running application
// (bench/AppCaptureCost.sh): the JPEG encode alone of whatever the X screen
// shows now, at the application's default quality, through the encoder the
// capture timer uses (BM_EncodeFrame; BM_GrabBandsAndEncode adds the grab). Run on the same X server, with the same picture up, as
// the application it is compared with:
//   DISPLAY=:N ./CaptureFrameBench --benchmark_repetitions=9
// (one command line)

#include "platform/DisplayCapture.h"
#include "platform/JpegEncoder.h"

#include <benchmark/benchmark.h>

namespace {

// One connection for the whole run: Xvfb resets itself when its last client
// leaves, and a benchmark connecting during the reset would find no server.
DisplayCapture &Capture()
{
    static DisplayCapture capture;
    return capture;
}

void BM_EncodeFrame(benchmark::State &state)
{
    DisplayCapture &capture = Capture();
    const auto displays = capture.ActiveDisplays();
    if (displays.empty()) {
        state.SkipWithError(("no display: " + capture.LastError().toStdString()).c_str());
        return;
    }
    // A copy: the encode reads ordinary memory, as the timer's does.
    const QImage frame = capture.Grab(displays[0]).copy();
    JpegEncoder encoder;
    for (auto _ : state) {
        if (!encoder.Encode(frame, 70)) {
            state.SkipWithError("the encode failed");
            break;
        }
    }
    state.counters["jpeg_bytes"] = double(encoder.Size());
    state.counters["pixels"] = double(frame.width()) * frame.height();
}
// A fixed count: on a busy machine the repetitions would otherwise settle on
// different counts, which the library refuses to summarise.
BENCHMARK(BM_EncodeFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the capture timer does with a display: its bands of rows grabbed
// through the small shared segment and fed to the encoder as they come. Set
// against BM_EncodeFrame, the difference is the grab's own cost.
void GrabBandsAndEncode(benchmark::State &state, bool emptied)
{
    DisplayCapture &capture = Capture();
    const auto displays = capture.ActiveDisplays();
    if (displays.empty()) {
        state.SkipWithError(("no display: " + capture.LastError().toStdString()).c_str());
        return;
    }
    JpegEncoder encoder;
    for (auto _ : state) {
        if (emptied)
            capture.EmptyBuffers();
        const bool taken =
            capture.GrabBands(displays[0], [&](const QImage &rows, int top, const QSize &size) {
                if (top == 0 && !encoder.Begin(size.width(), size.height(), rows.format(), 70))
                    return false;
                return encoder.AddRows(rows);
            });
        if (!taken || !encoder.Finish()) {
            state.SkipWithError("the capture failed");
            break;
        }
    }
    state.counters["jpeg_bytes"] = double(encoder.Size());
}
void BM_GrabBandsAndEncode(benchmark::State &state) { GrabBandsAndEncode(state, false); }
BENCHMARK(BM_GrabBandsAndEncode)->Unit(benchmark::kMillisecond)->Iterations(20);
// As the timer does it: the segment's pages given back after each picture,
// so every grab writes into fresh ones.
void BM_GrabBandsAndEncodeEmptied(benchmark::State &state) { GrabBandsAndEncode(state, true); }
BENCHMARK(BM_GrabBandsAndEncodeEmptied)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
