#include "platform/JpegDecoder.h"

#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace {

// Something like a desktop: smooth gradients, noisy photo-like patches and
// sharp dark text-like strokes, so a wrong scale, a swapped channel or a
// shifted row shows as a large difference somewhere.
QImage Desktop(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / width, 90 + y * 120 / height, 230 - (x + y) * 200 / (width + height));
    }
    QRandomGenerator random(27);
    QPainter p(&image);
    for (int y = height / 2; y < height * 3 / 4; ++y)
        for (int x = width / 2; x < width * 7 / 8; ++x)
            image.setPixel(x, y, qRgb(int(random.bounded(256)), 128, int(random.bounded(64))));
    p.setPen(QPen(Qt::black, 2));
    for (int i = 0; i < 40; ++i)
        p.drawLine(width / 16 + i * width / 60, height / 8, width / 16 + i * width / 60 + width / 90, height / 3);
    p.fillRect(width / 10, height * 3 / 5, width / 4, height / 5, QColor(0xf0, 0x30, 0x30));
    p.end();
    return image;
}

QByteArray Encoded(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QString Written(const QByteArray &bytes, const QString &name)
{
    const QString path = TestEnvironment::NewFolder(QStringLiteral("jpeg")) + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (int diff : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                             qBlue(p[col]) - qBlue(q[col])}) {
                sum += std::abs(diff);
                d.largest = std::max(d.largest, std::abs(diff));
            }
        }
    }
    d.mean = double(sum) / (3.0 * x.width() * x.height());
    return d;
}

struct DecodeCase {
    const char *what;
    QSize picture;
    QSize wanted;  // invalid: the whole picture
    bool grey;
    double meanTolerance;
    int largestTolerance;
};

void PrintTo(const DecodeCase &c, std::ostream *out) { *out << c.what; }

class JpegDecodes : public ::testing::TestWithParam<DecodeCase> {};

// The pictures the browser shows are the ones Qt's own JPEG reader gives for
// the same file and size, within what rounding in the decoders allows.
TEST_P(JpegDecodes, GivesThePictureQtsReaderGives)
{
    const DecodeCase &c = GetParam();
    QImage source = Desktop(c.picture.width(), c.picture.height());
    if (c.grey)
        source = source.convertToFormat(QImage::Format_Grayscale8);
    const QString path = Written(Encoded(source, 80), QStringLiteral("picture.jpg"));

    // Asked the way the browser asked Qt's reader: a smaller size only when
    // it is smaller both ways, so a picture is never decoded larger.
    QImageReader reader(path, "jpeg");
    if (c.wanted.isValid() && c.wanted.width() < c.picture.width() && c.wanted.height() < c.picture.height())
        reader.setScaledSize(c.wanted);
    const QImage expected = reader.read();
    ASSERT_FALSE(expected.isNull()) << reader.errorString().toStdString();

    JpegDecoder decoder;
    EXPECT_EQ(decoder.Size(path), c.picture);
    const QImage decoded = decoder.Decode(path, c.wanted);
    ASSERT_FALSE(decoded.isNull()) << decoder.LastError().toStdString();
    EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), expected.size());
    const Difference d = Compare(decoded, expected);
    EXPECT_LE(d.mean, c.meanTolerance);
    EXPECT_LE(d.largest, c.largestTolerance);
    // And both are the source picture, not two equally wrong ones.
    const QImage original = source.scaled(decoded.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(Compare(decoded, original).mean, 6.0);
    // Opaque, as Format_RGB32 requires.
    EXPECT_EQ(qAlpha(decoded.pixel(decoded.width() / 2, decoded.height() / 2)), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegDecodes,
    ::testing::Values(DecodeCase{"full size", {1920, 1080}, {}, false, 0.05, 2},
                      DecodeCase{"browser size", {1920, 1080}, {757, 426}, false, 1.0, 24},
                      DecodeCase{"an exact eighth scale", {1920, 1080}, {480, 270}, false, 1.0, 24},
                      DecodeCase{"odd sizes", {333, 211}, {101, 63}, false, 1.0, 24},
                      DecodeCase{"grey", {640, 480}, {}, true, 0.05, 2},
                      DecodeCase{"wanted larger than the file", {320, 200}, {640, 400}, false, 0.05, 2},
                      DecodeCase{"wanted narrower only", {320, 200}, {160, 300}, false, 0.05, 2}));

// Metadata ahead of the frame header that fills the first read: the size is
// still found, further in.
TEST(JpegDecoder, FindsTheSizeBehindLargeMetadata)
{
    const QByteArray jpeg = Encoded(Desktop(200, 120), 75);
    QByteArray padded = jpeg.left(2);
    for (int i = 0; i < 3; ++i) {
        // A comment segment of 60,000 bytes (its length counts itself).
        const int length = 60000;
        padded += char(0xff);
        padded += char(0xfe);
        padded += char(length >> 8);
        padded += char(length & 0xff);
        padded += QByteArray(length - 2, 'c');
    }
    padded += jpeg.mid(2);
    const QString path = Written(padded, QStringLiteral("commented.jpg"));
    JpegDecoder decoder;
    EXPECT_EQ(decoder.Size(path), QSize(200, 120)) << decoder.LastError().toStdString();
    EXPECT_EQ(decoder.Decode(path).size(), QSize(200, 120)) << decoder.LastError().toStdString();
}

struct BrokenCase {
    const char *what;
    int keep;       // bytes of a good file kept; -1: the damage below instead
    bool sizeKnown; // whether the header survives
    bool otherFormat;
};

void PrintTo(const BrokenCase &c, std::ostream *out) { *out << c.what; }

class JpegBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(JpegBroken, FailsClearlyAndTheNextFileStillDecodes)
{
    const BrokenCase &c = GetParam();
    const QByteArray good = Encoded(Desktop(640, 360), 80);
    QByteArray bytes;
    if (c.keep >= 0)
        bytes = good.left(c.keep >= 1000 ? good.size() * c.keep / 2000 : c.keep);
    else {
        // A picture file of another kind under a capture's name.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Desktop(64, 64).save(&buffer, "PNG");
    }
    const QString broken = Written(bytes, QStringLiteral("broken.jpg"));
    const QString fine = Written(good, QStringLiteral("fine.jpg"));

    JpegDecoder decoder;
    const QSize size = decoder.Size(broken);
    EXPECT_EQ(size.isValid(), c.sizeKnown) << decoder.LastError().toStdString();
    if (!c.sizeKnown) {
        EXPECT_FALSE(decoder.LastError().isEmpty());
    }
    const QImage image = decoder.Decode(broken, QSize(320, 180));
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(decoder.LastError().isEmpty());
    EXPECT_EQ(decoder.LastWasOtherFormat(), c.otherFormat);

    EXPECT_EQ(decoder.Decode(fine, QSize(320, 180)).size(), QSize(320, 180)) << decoder.LastError().toStdString();
    EXPECT_TRUE(decoder.LastError().isEmpty());
    EXPECT_FALSE(decoder.LastWasOtherFormat());
}

INSTANTIATE_TEST_SUITE_P(Files, JpegBroken,
                         ::testing::Values(BrokenCase{"empty", 0, false, false},
                                           BrokenCase{"cut in the header", 40, false, false},
                                           BrokenCase{"cut halfway through the picture", 1000, true, false},
                                           BrokenCase{"cut just before its end marker", 1996, true, false},
                                           BrokenCase{"another format", -1, false, true}));

// A header claiming 65,000 x 65,000 pixels (16 GB decoded) in front of a
// small picture's data: refused with a reason before anything that size is
// allocated; wanted small, it is decoded at an eighth (within bounds) and
// fails on the missing data, clearly too.
TEST(JpegDecoder, AHeaderClaimingAHugePictureFailsClearly)
{
    QByteArray jpeg = Encoded(Desktop(64, 48), 80);
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    // Length (2 bytes) and precision (1) come first, then height and width.
    const int side = 65000;
    jpeg[frame + 5] = char(side >> 8);
    jpeg[frame + 6] = char(side & 0xff);
    jpeg[frame + 7] = char(side >> 8);
    jpeg[frame + 8] = char(side & 0xff);
    const QString path = Written(jpeg, QStringLiteral("huge.jpg"));
    JpegDecoder decoder;
    EXPECT_EQ(decoder.Size(path), QSize(side, side));
    EXPECT_TRUE(decoder.Decode(path).isNull());
    EXPECT_TRUE(decoder.LastError().contains(QStringLiteral("too large"))) << decoder.LastError().toStdString();
    EXPECT_TRUE(decoder.Decode(path, QSize(757, 426)).isNull());
    EXPECT_FALSE(decoder.LastError().isEmpty());
}

TEST(JpegDecoder, AMissingFileNamesItsPathInTheError)
{
    JpegDecoder decoder;
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/none.jpg");
    EXPECT_FALSE(decoder.Size(path).isValid());
    EXPECT_TRUE(decoder.LastError().contains(path));
    EXPECT_TRUE(decoder.Decode(path).isNull());
    EXPECT_TRUE(decoder.LastError().contains(path));
}

// A picture can be made in memory the caller hands it: the same pixels as a
// picture of the decoder's own, written over whatever the memory held, at
// the decoder's scale, smoothed down from it, and at full size.
TEST(JpegDecoder, DecodesIntoTheMemoryItIsGiven)
{
    const QString first = Written(Encoded(Desktop(1920, 1080), 80), QStringLiteral("first.jpg"));
    const QString second = Written(Encoded(Desktop(640, 400).mirrored(true, true), 80), QStringLiteral("second.jpg"));
    struct Case {
        const char *what;
        QString path;
        QSize wanted;
        QSize made;
    } cases[] = {
        {"smoothed down", first, QSize(820, 461), QSize(820, 461)},
        {"at the decoder's own scale", first, QSize(480, 270), QSize(480, 270)},
        {"another file, smoothed down", second, QSize(300, 170), QSize(300, 170)},
        {"full size", second, QSize(), QSize(640, 400)},
    };
    JpegDecoder decoder;
    JpegDecoder plain;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uchar *memory = nullptr;
        const JpegDecoder::Allocate allocate = [&memory](const QSize &size) {
            QImage made(size, QImage::Format_RGB32);
            made.fill(qRgb(250, 0, 250));
            memory = made.constBits();
            return made;
        };
        const QImage given = decoder.Decode(c.path, c.wanted, allocate);
        ASSERT_EQ(given.size(), c.made) << decoder.LastError().toStdString();
        EXPECT_EQ(given.constBits(), memory);
        EXPECT_EQ(given, plain.Decode(c.path, c.wanted));
    }
    // No memory to be had: a clear failure, and the next picture is fine.
    EXPECT_TRUE(decoder.Decode(first, QSize(820, 461), [](const QSize &) { return QImage(); }).isNull());
    EXPECT_TRUE(decoder.LastError().contains(QStringLiteral("no memory"))) << decoder.LastError().toStdString();
    EXPECT_TRUE(decoder.Decode(first, QSize(820, 461), [](const QSize &) { return QImage(10, 10, QImage::Format_RGB32); })
                    .isNull());
    EXPECT_EQ(decoder.Decode(second, QSize(300, 170)).size(), QSize(300, 170));
    EXPECT_TRUE(decoder.LastError().isEmpty());
}

TEST(JpegDecoder, DecodesFromMemory)
{
    const QByteArray jpeg = Encoded(Desktop(300, 200), 90);
    JpegDecoder decoder;
    const QImage image =
        decoder.Decode(reinterpret_cast<const unsigned char *>(jpeg.constData()), std::size_t(jpeg.size()));
    ASSERT_EQ(image.size(), QSize(300, 200)) << decoder.LastError().toStdString();
    EXPECT_LE(Compare(image, QImage::fromData(jpeg, "jpeg")).mean, 0.05);
}

}  // namespace
