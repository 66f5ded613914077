#include "platform/AreaScale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Each target pixel's weights add up to exactly this.
constexpr std::uint32_t kOne = 1u << 12;

struct Tap {
    int first = 0;  // index into the weights of this pixel's first source pixel
    int count = 0;
    int source = 0; // the first source pixel it covers
};

// Target pixel o covers source positions [o * from / to, (o + 1) * from / to).
// Counted in units of 1/to of a source pixel, source pixel i covers
// [i * to, (i + 1) * to) and target pixel o covers [o * from, (o + 1) * from):
// their overlap, as a share of `from`, is pixel i's weight. Shares are rounded
// through their running sum, so each pixel's weights add up to kOne exactly.
void Taps(int from, int to, std::vector<Tap> &taps, std::vector<std::uint32_t> &weights)
{
    taps.assign(std::size_t(to), Tap());
    weights.clear();
    for (int o = 0; o < to; ++o) {
        const std::int64_t start = std::int64_t(o) * from;
        const std::int64_t end = start + from;
        Tap &tap = taps[std::size_t(o)];
        tap.first = int(weights.size());
        tap.source = int(start / to);
        std::int64_t covered = 0;
        std::uint32_t given = 0;
        for (std::int64_t i = tap.source; i * to < end && i < from; ++i) {
            const std::int64_t left = std::max(i * to, start);
            const std::int64_t right = std::min((i + 1) * to, end);
            covered += right - left;
            const auto upTo = std::uint32_t((covered * kOne + from / 2) / from);
            weights.push_back(upTo - given);
            given = upTo;
            ++tap.count;
        }
    }
}

} // namespace

bool AreaScale::Into(const QImage &source, QImage &target)
{
    if (source.isNull() || target.isNull() || source.format() != QImage::Format_RGB32
        || target.format() != QImage::Format_RGB32 || source.width() < target.width()
        || source.height() < target.height())
        return false;
    const int width = target.width();
    const int height = target.height();
    std::vector<Tap> across, down;
    std::vector<std::uint32_t> acrossWeights, downWeights;
    Taps(source.width(), width, across, acrossWeights);
    Taps(source.height(), height, down, downWeights);

    // A source row shrunk across, in 1/16 steps of a channel value, and the
    // weighted sum of those rows for one target row.
    std::vector<std::uint32_t> row(std::size_t(width) * 3);
    std::vector<std::uint32_t> sum(std::size_t(width) * 3);
    // Neighbouring target rows share the source row between them.
    int rowHolds = -1;
    for (int y = 0; y < height; ++y) {
        const Tap &vertical = down[std::size_t(y)];
        std::fill(sum.begin(), sum.end(), 0u);
        for (int k = 0; k < vertical.count; ++k) {
            const int sourceRow = vertical.source + k;
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(sourceRow));
            for (int x = 0; rowHolds != sourceRow && x < width; ++x) {
                const Tap &horizontal = across[std::size_t(x)];
                const std::uint32_t *w = acrossWeights.data() + horizontal.first;
                const QRgb *pixel = line + horizontal.source;
                std::uint32_t r = 0, g = 0, b = 0;
                for (int j = 0; j < horizontal.count; ++j) {
                    r += w[j] * qRed(pixel[j]);
                    g += w[j] * qGreen(pixel[j]);
                    b += w[j] * qBlue(pixel[j]);
                }
                // 255 * 4096 >> 8: at most 4080, times 4096 below stays in 32 bits.
                row[std::size_t(x) * 3] = (r + 128) >> 8;
                row[std::size_t(x) * 3 + 1] = (g + 128) >> 8;
                row[std::size_t(x) * 3 + 2] = (b + 128) >> 8;
            }
            rowHolds = sourceRow;
            const std::uint32_t weight = downWeights[std::size_t(vertical.first + k)];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += weight * row[i];
        }
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        // kOne * 16 in all: back to 0..255, rounded.
        constexpr std::uint32_t half = 1u << 15;
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(int((sum[std::size_t(x) * 3] + half) >> 16), int((sum[std::size_t(x) * 3 + 1] + half) >> 16),
                          int((sum[std::size_t(x) * 3 + 2] + half) >> 16));
    }
    return true;
}
