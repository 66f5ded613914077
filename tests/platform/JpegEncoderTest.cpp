#include "platform/JpegEncoder.h"

#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

const QRgb kColours[4] = {qRgb(0xe0, 0x30, 0x20), qRgb(0x20, 0xc0, 0x40), qRgb(0x30, 0x40, 0xd0),
                          qRgb(0xf0, 0xf0, 0x60)};

// Four quadrants of different colours: a swapped channel or a wrong row
// length shows as a wrong colour in one of them.
QImage Quadrants(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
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

void PrintTo(const LayoutCase &c, std::ostream *out) { *out << c.what; }

class JpegLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JpegLayouts, EncodesThePictureWithItsColoursAndSize)
{
    const LayoutCase &c = GetParam();
    QImage picture = Quadrants(c.width, c.height, c.format);
    QImage larger;
    if (c.padded) {
        // The same pixels inside a wider picture, seen in place.
        larger = QImage(c.width + 37, c.height, c.format);
        larger.fill(Qt::black);
        for (int y = 0; y < c.height; ++y)
            std::memcpy(larger.scanLine(y), picture.constScanLine(y), size_t(picture.bytesPerLine()));
        picture = QImage(larger.constBits(), c.width, c.height, larger.bytesPerLine(), c.format);
    }
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(picture, 90)) << encoder.LastError().toStdString();
    const QImage back = QImage::fromData(encoder.Data(), int(encoder.Size()), "jpeg");
    ASSERT_EQ(back.size(), QSize(c.width, c.height));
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
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return QStringLiteral("not written");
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
    const QString expected = QStringLiteral("120 90 %1 2x2,1x1,1x1").arg(quality);
    EXPECT_EQ(Identify(qt), expected);
    EXPECT_EQ(Identify(ours), expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, JpegQuality, ::testing::Values(30, 70, 95));

TEST(JpegEncoderBuffers, AreKeptBetweenPicturesAndGrowOnlyForLargerOnes)
{
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(Quadrants(200, 100, QImage::Format_RGB32), 70));
    const unsigned char *first = encoder.Data();
    const QImage picture = Quadrants(200, 100, QImage::Format_RGB32).mirrored(true, false);
    ASSERT_TRUE(encoder.Encode(picture, 70));
    EXPECT_EQ(encoder.Data(), first);
    ASSERT_TRUE(encoder.Encode(Quadrants(50, 20, QImage::Format_RGB32), 70));
    EXPECT_EQ(encoder.Data(), first);
    EXPECT_EQ(QImage::fromData(encoder.Data(), int(encoder.Size()), "jpeg").size(), QSize(50, 20));
    ASSERT_TRUE(encoder.Encode(Quadrants(900, 700, QImage::Format_RGB32), 70));
    EXPECT_EQ(QImage::fromData(encoder.Data(), int(encoder.Size()), "jpeg").size(), QSize(900, 700));
}

TEST(JpegEncoderFailure, ANullPictureGivesNoDataAndSaysWhy)
{
    JpegEncoder encoder;
    ASSERT_TRUE(encoder.Encode(Quadrants(10, 10, QImage::Format_RGB32), 70));
    EXPECT_FALSE(encoder.Encode(QImage(), 70));
    EXPECT_EQ(encoder.Size(), 0u);
    EXPECT_FALSE(encoder.LastError().isEmpty());
}

}  // namespace
