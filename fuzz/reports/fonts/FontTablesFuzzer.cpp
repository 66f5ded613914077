// libFuzzer target: reads the input as a font's tables (a length of four
// bytes before each of head, hhea, hmtx, GSUB, GPOS and kern, in that order)
// for the bound of what shaping adds to a line. Any input must be read or
// refused; what is read must be a bound a line can use.

#include "reports/model/OpenTypeBounds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using QMR_Zadaru::OpenTypeBounds;
    OpenTypeBounds::Tables tables;
    QByteArray *const fields[]
        = { &tables.head, &tables.hhea, &tables.hmtx, &tables.gsub, &tables.gpos, &tables.kern };
    size_t at = 0;
    for (QByteArray *field : fields) {
        if (size - at < 4)
            break;
        const size_t length = (size_t(data[at]) << 24) | (size_t(data[at + 1]) << 16)
            | (size_t(data[at + 2]) << 8) | size_t(data[at + 3]);
        at += 4;
        const size_t taken = length < size - at ? length : size - at;
        *field = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(taken));
        at += taken;
    }
    const OpenTypeBounds bounds = OpenTypeBounds::Read(tables);
    if (bounds.Usable() != bounds.Refusal().isEmpty())
        std::abort();
    if (bounds.Usable()
        && (bounds.UnitsPerEm() < 16 || bounds.UnitsPerEm() > 16384 || bounds.MaxAddedAdvance() < 0
            || bounds.MaxAdvance() < bounds.Advance(0) || bounds.MaxAdvance() < bounds.Advance(70000)))
        std::abort();
    return 0;
}
