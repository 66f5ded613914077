/*
 * Feeds generated pictures to JpegEncoder and checks the result by decoded colour and size, by
 * what identify reports, or byte for byte against a reference. A picture goes in whole through
 * Encode, or as Begin, then AddRows from the top down, then Finish; the file is read through Data
 * and Size, and the reason for a refusal through LastError. Several tests give one encoder more
 * than one picture, because its buffer and compressor carry over to the next. Flat quadrants serve
 * the checks with a colour tolerance, a detailed texture the exact byte comparisons.
 */
#include "platform/JpegEncoder.h"

#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// Red and blue differ by at least 32 in each colour, well beyond the tolerance of 12 used below,
// so swapping them shows. In the first colour they are 0xe0 and 0x20, which is 192 apart.
const QRgb kColours[4] = {qRgb(0xe0, 0x30, 0x20), qRgb(0x20, 0xc0, 0x40), qRgb(0x30, 0x40, 0xd0),
                          qRgb(0xf0, 0xf0, 0x60)};

// Four quadrants of different colours: a swapped channel or a wrong row
// length shows as a wrong colour in one of them.
QImage Quadrants(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    // Halving rounds down, so an odd column or row goes to the right or lower quadrants: 67x45
    // splits into 33+34 by 22+23. For 1x1 both halves are 0, the first three rectangles are empty
    // and the last one paints the pixel.
    const int w = width / 2, h = height / 2;
    p.fillRect(0, 0, w, h, QColor(kColours[0]));
    p.fillRect(w, 0, width - w, h, QColor(kColours[1]));
    p.fillRect(0, h, w, height - h, QColor(kColours[2]));
    p.fillRect(w, h, width - w, height - h, QColor(kColours[3]));
    p.end();
    return image.convertToFormat(format);
}

struct LayoutCase {
    const char *what;
    QImage::Format format;
    int width, height;
    bool padded;  // rows longer than the pixels, as in a picture cut from a larger one
};

// GoogleTest finds this overload by argument type and shows its text as the parameter of a failed
// test; without it the struct would be printed as raw bytes.
void PrintTo(const LayoutCase &c, std::ostream *out) { *out << c.what; }

class JpegLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JpegLayouts, EncodesThePictureWithItsColoursAndSize)
{
    const LayoutCase &c = GetParam();
    QImage picture = Quadrants(c.width, c.height, c.format);
    // Declared outside the branch because the padded picture only points into these pixels. A
    // QImage built on an existing buffer neither copies nor owns it, so this one must outlive the
    // encoding.
    QImage larger;
    if (c.padded) {
        // The same pixels inside a wider picture, seen in place.
        larger = QImage(c.width + 37, c.height, c.format);
        larger.fill(Qt::black);
        // Copies whole rows with their alignment bytes, which fits because the target rows are 37
        // pixels longer. At width 67 in RGB32, 268 bytes go into a row of 416.
        for (int y = 0; y < c.height; ++y)
            std::memcpy(larger.scanLine(y), picture.constScanLine(y), size_t(picture.bytesPerLine()));
        // Keeps the small width but takes the row length of the larger picture. Code that stepped
        // by width times pixel size would look for the second row at byte 268 instead of 416 and
        // read black padding.
        picture = QImage(larger.constBits(), c.width, c.height, larger.bytesPerLine(), c.format);
    }
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(picture, 90)) << encoder.LastError().toStdString();
    // Qt's reader decodes the file, so the check does not rest on the encoder's own idea of what
    // it wrote.
    const QImage back = QImage::fromData(encoder.Data(), int(encoder.Size()), "jpeg");
    ASSERT_EQ(back.size(), QSize(c.width, c.height));
    // The middles stay away from the quadrant edges, where shared chroma samples blend
    // neighbouring colours. For 64x48 they are (16,12), (48,12), (16,36) and (48,36), with the
    // edges at 32 and 24. For 1x1 all four are (0,0).
    const QPoint centres[4] = {{c.width / 4, c.height / 4},
                               {c.width * 3 / 4, c.height / 4},
                               {c.width / 4, c.height * 3 / 4},
                               {c.width * 3 / 4, c.height * 3 / 4}};
    for (int i = 0; i < 4; ++i) {
        // The colour as the layout holds it (a 16-bit or grey one rounds).
        const QColor want(Quadrants(c.width, c.height, c.format).pixel(centres[i]));
        const QColor got(back.pixel(centres[i]));
        EXPECT_NEAR(got.red(), want.red(), 12) << "quadrant " << i;
        EXPECT_NEAR(got.green(), want.green(), 12) << "quadrant " << i;
        EXPECT_NEAR(got.blue(), want.blue(), 12) << "quadrant " << i;
    }
}

// Tests are named by index because the descriptions hold spaces and commas, which GoogleTest does
// not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Formats, JpegLayouts,
    ::testing::Values(LayoutCase{"RGB32", QImage::Format_RGB32, 64, 48, false},
                      LayoutCase{"RGB32, odd size, padded rows", QImage::Format_RGB32, 67, 45, true},
                      LayoutCase{"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied, 40, 40, false},
                      LayoutCase{"RGBX8888 padded", QImage::Format_RGBX8888, 33, 17, true},
                      LayoutCase{"RGB888 odd width", QImage::Format_RGB888, 31, 20, false},
                      LayoutCase{"BGR888", QImage::Format_BGR888, 30, 20, false},
                      LayoutCase{"RGB16 (a 16-bit display)", QImage::Format_RGB16, 41, 23, false},
                      LayoutCase{"grey", QImage::Format_Grayscale8, 32, 32, false},
                      LayoutCase{"one pixel", QImage::Format_RGB32, 1, 1, false}),
    [](const auto &info) { return std::to_string(info.index); });

// identify's view of a JPEG: "width height quality sampling".
QString Identify(const QByteArray &jpeg)
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("jpeg")) + QStringLiteral("/p.jpg");
    QFile file(path);
    // A short write counts as a failure too. The text returned then cannot equal an expected
    // description, so the caller's comparison fails and shows the reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return QStringLiteral("not written");
    // Closing flushes what QFile still buffers, so the file is complete on disk before identify
    // reads it.
    file.close();
    return TestEnvironment::Identify(path, QStringLiteral("%w %h %Q %[jpeg:sampling-factor]"));
}

class JpegQuality : public ::testing::TestWithParam<int> {};

// The files keep what Qt's writer gave them: the same size, the same
// quality tables for the setting, 4:2:0.
TEST_P(JpegQuality, MatchesWhatQtsWriterRecordsForTheSetting)
{
    const int quality = GetParam();
    const QImage picture = Quadrants(120, 90, QImage::Format_RGB32);
    QByteArray qt;
    QBuffer buffer(&qt);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    ASSERT_TRUE(writer.write(picture));

    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(picture, quality)) << encoder.LastError().toStdString();
    const QByteArray ours(reinterpret_cast<const char *>(encoder.Data()), qsizetype(encoder.Size()));
    // For setting 70 this is "120 90 70 2x2,1x1,1x1". Luma sampled 2x2 against 1x1 for both chroma
    // components is what 4:2:0 means.
    const QString expected = QStringLiteral("120 90 %1 2x2,1x1,1x1").arg(quality);
    // Both files are held against the same text, so a failure tells whether Qt's output or the
    // encoder's departs from it.
    EXPECT_EQ(Identify(qt), expected);
    EXPECT_EQ(Identify(ours), expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, JpegQuality, ::testing::Values(30, 70, 95));

TEST(JpegEncoderBuffers, AreKeptBetweenPicturesAndGrowOnlyForLargerOnes)
{
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(Quadrants(200, 100, QImage::Format_RGB32), 70));
    // Kept only to compare addresses; the bytes behind it change with the next picture.
    const unsigned char *first = encoder.Data();
    // Same size but different content, so the buffer has to be kept for a new picture and not just
    // for a repeated one.
    const QImage picture = Quadrants(200, 100, QImage::Format_RGB32).mirrored(true, false);
    ASSERT_TRUE(encoder.Encode(picture, 70));
    EXPECT_EQ(encoder.Data(), first);
    ASSERT_TRUE(encoder.Encode(Quadrants(50, 20, QImage::Format_RGB32), 70));
    EXPECT_EQ(encoder.Data(), first);
    EXPECT_EQ(QImage::fromData(encoder.Data(), int(encoder.Size()), "jpeg").size(), QSize(50, 20));
    // The address is not compared here, since growing may or may not move the buffer. What counts
    // is that the larger picture comes out whole.
    ASSERT_TRUE(encoder.Encode(Quadrants(900, 700, QImage::Format_RGB32), 70));
    EXPECT_EQ(QImage::fromData(encoder.Data(), int(encoder.Size()), "jpeg").size(), QSize(900, 700));
}

TEST(JpegEncoderFailure, ANullPictureGivesNoDataAndSaysWhy)
{
    JpegEncoder encoder;
    // A successful picture first, so that a size of 0 afterwards proves the earlier file was
    // dropped and not merely never made.
    ASSERT_TRUE(encoder.Encode(Quadrants(10, 10, QImage::Format_RGB32), 70));
    EXPECT_FALSE(encoder.Encode(QImage(), 70));
    EXPECT_EQ(encoder.Size(), 0u);
    EXPECT_FALSE(encoder.LastError().isEmpty());
}

// A picture with detail in every block, so any difference in how it is
// compressed shows in the file's bytes.
QImage Textured(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The mask wraps each channel into 0 to 255. At x=10, y=20 red is 70+60=130, green is
    // 100+220=320, which wraps to 64, and blue is 30*5=150.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) & 0xff, (x * x + y * 11) & 0xff, ((x ^ y) * 5) & 0xff));
    return image.convertToFormat(format);
}

// Makes a deep copy, so the result stays valid when the encoder reuses its buffer for another
// picture.
QByteArray Bytes(const JpegEncoder &encoder)
{
    return QByteArray(reinterpret_cast<const char *>(encoder.Data()), qsizetype(encoder.Size()));
}

struct BandCase {
    QImage::Format format;
    int width, height, bandRows;
};

void PrintTo(const BandCase &c, std::ostream *out)
{
    *out << c.format << " " << c.width << "x" << c.height << " in bands of " << c.bandRows;
}

class JpegBands : public ::testing::TestWithParam<BandCase> {};

// Rows handed over a band at a time make the very file the whole picture
// makes, whatever the band height (MCU rows split or not).
TEST_P(JpegBands, GiveTheFileTheWholePictureGives)
{
    const BandCase &c = GetParam();
    const QImage picture = Textured(c.width, c.height, c.format);
    JpegEncoder whole;
    ASSERT_TRUE(whole.Encode(picture, 70)) << whole.LastError().toStdString();

    JpegEncoder banded;
    // Twice: the second picture reuses the first one's compressor.
    for (int round = 0; round < 2; ++round) {
        // Size, layout and quality are fixed here, before any rows; each band below has to agree
        // with them.
        ASSERT_TRUE(banded.Begin(c.width, c.height, c.format, 70)) << banded.LastError().toStdString();
        for (int top = 0; top < c.height; top += c.bandRows) {
            // The last band may be shorter: 45 rows in bands of 7 start at 0, 7 and so on up to
            // 42, which leaves 3. Passing 7 there would read past the picture.
            const int rows = std::min(c.bandRows, c.height - top);
            // A view into the picture without a copy, so it needs the picture's own row length and
            // is valid only while the picture lives.
            const QImage band(picture.constScanLine(top), c.width, rows, picture.bytesPerLine(), c.format);
            ASSERT_TRUE(banded.AddRows(band)) << banded.LastError().toStdString();
        }
        ASSERT_TRUE(banded.Finish()) << banded.LastError().toStdString();
        EXPECT_EQ(Bytes(banded), Bytes(whole)) << "round " << round;
    }
}

// Height 16 matches the MCU rows of 4:2:0 and 32 covers two at once, while 1, 7, 5 and 3 split
// them. The grey picture has 33 rows in bands of 8, so its last band is a single row.
INSTANTIATE_TEST_SUITE_P(Heights, JpegBands,
                         ::testing::Values(BandCase{QImage::Format_RGB32, 67, 45, 1},
                                           BandCase{QImage::Format_RGB32, 67, 45, 7},
                                           BandCase{QImage::Format_RGB32, 67, 45, 16},
                                           BandCase{QImage::Format_RGB32, 300, 130, 32},
                                           BandCase{QImage::Format_RGB16, 41, 23, 5},
                                           BandCase{QImage::Format_Grayscale8, 32, 33, 8},
                                           BandCase{QImage::Format_RGB888, 31, 20, 3}),
                         [](const auto &info) { return std::to_string(info.index); });

struct OneCallCase {
    QImage::Format format;
    int pixelFormat;  // the one-call compressor's name for the layout
    int quality;
};

void PrintTo(const OneCallCase &c, std::ostream *out) { *out << c.format << " at " << c.quality; }

class JpegOneCall : public ::testing::TestWithParam<OneCallCase> {};

// Capture files are what the one-call compressor made of the same rows, byte
// for byte: quality tables, sampling, transform and markers all as they were.
TEST_P(JpegOneCall, FilesAreByteForByteWhatTheOneCallCompressorMakes)
{
    const OneCallCase &c = GetParam();
    const QImage picture = Textured(123, 77, c.format);
    tjhandle handle = tjInitCompress();
    ASSERT_NE(handle, nullptr);
    // Starting from null with no flags lets TurboJPEG allocate the output itself. That is why it
    // is released with tjFree, and only after the bytes have been copied.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const int subsampling = c.pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
    // The row length is passed explicitly because QImage aligns rows to 4 bytes: 123 pixels of
    // RGB888 take 369 bytes but occupy 372.
    ASSERT_EQ(tjCompress2(handle, picture.constBits(), picture.width(), int(picture.bytesPerLine()),
                          picture.height(), c.pixelFormat, &out, &size, subsampling, c.quality, 0),
              0);
    const QByteArray expected(reinterpret_cast<const char *>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(handle);

    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(picture, c.quality)) << encoder.LastError().toStdString();
    EXPECT_EQ(Bytes(encoder), expected);
}

// An RGB32 pixel is a 32-bit word with blue in the lowest byte, so on a little-endian machine its
// bytes lie as blue, green, red, filler, which is TJPF_BGRX. Qualities 1 and 100 are the ends of
// the range.
INSTANTIATE_TEST_SUITE_P(Settings, JpegOneCall,
                         ::testing::Values(OneCallCase{QImage::Format_RGB32, TJPF_BGRX, 70},
                                           OneCallCase{QImage::Format_RGB32, TJPF_BGRX, 1},
                                           OneCallCase{QImage::Format_RGB32, TJPF_BGRX, 95},
                                           OneCallCase{QImage::Format_RGB32, TJPF_BGRX, 96},
                                           OneCallCase{QImage::Format_RGB32, TJPF_BGRX, 100},
                                           OneCallCase{QImage::Format_RGBX8888, TJPF_RGBX, 30},
                                           OneCallCase{QImage::Format_RGB888, TJPF_RGB, 70},
                                           OneCallCase{QImage::Format_BGR888, TJPF_BGR, 70},
                                           OneCallCase{QImage::Format_Grayscale8, TJPF_GRAY, 70}),
                         [](const auto &info) { return std::to_string(info.index); });

struct MisuseCase {
    const char *what;
    std::function<bool(JpegEncoder &)> steps;  // false once a step is refused
};

void PrintTo(const MisuseCase &c, std::ostream *out) { *out << c.what; }

class JpegMisuse : public ::testing::TestWithParam<MisuseCase> {};

// Rows that do not fit the picture begun are refused, nothing is left as a
// file, and the encoder serves the next picture as new.
TEST_P(JpegMisuse, IsRefusedWithAReasonAndTheNextPictureEncodes)
{
    JpegEncoder encoder;
    // Leaves a finished file in the encoder, so the size check below shows that a refusal also
    // discards older output.
    ASSERT_TRUE(encoder.Encode(Textured(40, 30, QImage::Format_RGB32), 70));
    EXPECT_FALSE(GetParam().steps(encoder));
    EXPECT_EQ(encoder.Size(), 0u);
    EXPECT_FALSE(encoder.LastError().isEmpty());
    // After a refusal no picture is open, so there is nothing to finish and the call must fail as
    // well.
    EXPECT_FALSE(encoder.Finish());

    const QImage next = Textured(50, 20, QImage::Format_RGB32);
    ASSERT_TRUE(encoder.Encode(next, 70)) << encoder.LastError().toStdString();
    // An encoder without any history gives the reference; equal bytes mean the refused steps left
    // no trace in the used one.
    JpegEncoder fresh;
    ASSERT_TRUE(fresh.Encode(next, 70));
    EXPECT_EQ(Bytes(encoder), Bytes(fresh));
}

// Shared by the steps below: 16 rows of 40 pixels, which the sizes given to Begin fit or miss on
// purpose.
const QImage kRows = Textured(40, 16, QImage::Format_RGB32);

// The steps are joined with &&, so none runs after a refusal. The width of 70000 is refused
// because JPEG stores each dimension in 16 bits, at most 65535.
INSTANTIATE_TEST_SUITE_P(
    Steps, JpegMisuse,
    ::testing::Values(
        MisuseCase{"rows before a picture is begun", [](JpegEncoder &e) { return e.AddRows(kRows); }},
        MisuseCase{"an empty picture", [](JpegEncoder &e) { return e.Begin(0, 10, QImage::Format_RGB32, 70); }},
        MisuseCase{"a picture too large for the format",
                   [](JpegEncoder &e) { return e.Begin(70000, 10, QImage::Format_RGB32, 70); }},
        MisuseCase{"rows of another width",
                   [](JpegEncoder &e) {
                       return e.Begin(41, 32, QImage::Format_RGB32, 70) && e.AddRows(kRows);
                   }},
        MisuseCase{"rows of another layout",
                   [](JpegEncoder &e) {
                       return e.Begin(40, 32, QImage::Format_RGB32, 70)
                              && e.AddRows(kRows.convertToFormat(QImage::Format_RGB888));
                   }},
        MisuseCase{"more rows than the picture has",
                   [](JpegEncoder &e) {
                       // The first 16 rows fit into 20; the second 16 would make 32.
                       return e.Begin(40, 20, QImage::Format_RGB32, 70) && e.AddRows(kRows) && e.AddRows(kRows);
                   }},
        MisuseCase{"a picture ended early",
                   [](JpegEncoder &e) {
                       // Only 16 of the 32 rows have arrived when Finish is called.
                       return e.Begin(40, 32, QImage::Format_RGB32, 70) && e.AddRows(kRows) && e.Finish();
                   }}),
    [](const auto &info) { return std::to_string(info.index); });

}  // namespace
