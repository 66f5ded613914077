// The anchor for the capture cost measured in the running application
// (bench/AppCaptureCost.sh): the JPEG encode alone of whatever the X screen
// shows now, at the application's default quality, through the encoder the
// capture timer uses. Run on the same X server, with the same picture up, as
// the application it is compared with:
//   DISPLAY=:N ./CaptureFrameBench --benchmark_repetitions=9
// (one command line)

#include "platform/DisplayCapture.h"
#include "platform/JpegEncoder.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EncodeFrame(benchmark::State &state)
{
    DisplayCapture capture;
    const auto displays = capture.ActiveDisplays();
    if (displays.empty()) {
        state.SkipWithError("no X server");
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

}  // namespace

BENCHMARK_MAIN();
