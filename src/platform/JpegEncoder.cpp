#include "platform/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// The libjpeg API, not the one-call wrapper: only it takes a picture a few
// rows at a time.
#include <jerror.h>
#include <jpeglib.h>

namespace {

struct Layout {
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int components = 0;
};

// The compressor's name for a layout it reads in place; JCS_UNKNOWN when the
// rows must be converted first.
Layout LayoutOf(QImage::Format format)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words lie in memory as B, G, R, A; JPEG has no alpha,
        // so the fourth byte is ignored either way.
        return {JCS_EXT_BGRX, 4};
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return {JCS_EXT_RGBX, 4};
    default:
        break;
    }
#endif
    switch (format) {
    case QImage::Format_RGB888:
        return {JCS_EXT_RGB, 3};
    case QImage::Format_BGR888:
        return {JCS_EXT_BGR, 3};
    case QImage::Format_Grayscale8:
        return {JCS_GRAYSCALE, 1};
    default:
        return {};
    }
}

// Rows handed to the compressor per call: one MCU row of a 4:2:0 picture.
constexpr int kRowsPerCall = 16;
// The first output buffer; it grows by doubling and is kept.
constexpr std::size_t kFirstBuffer = 64 * 1024;

}  // namespace

// The libjpeg state. Its errors end in a longjmp back to the one function
// that called into the library; those functions hold nothing that needs a
// destructor, so the jump skips none.
struct JpegEncoder::Compressor {
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    jpeg_compress_struct cinfo{};
    Errors errors{};
    jpeg_destination_mgr destination{};
    unsigned char *buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool created = false;

    static Compressor &Of(j_compress_ptr cinfo) { return *static_cast<Compressor *>(cinfo->client_data); }

    static void ErrorExit(j_common_ptr cinfo)
    {
        std::longjmp(reinterpret_cast<Errors *>(cinfo->err)->jump, 1);
    }
    // Warnings (a corrupt picture cannot happen on this side) are not printed.
    static void OutputMessage(j_common_ptr) {}

    static void InitDestination(j_compress_ptr cinfo)
    {
        Compressor &c = Of(cinfo);
        c.size = 0;
        c.destination.next_output_byte = c.buffer;
        c.destination.free_in_buffer = c.capacity;
    }
    // Called with the buffer full: it doubles, keeping what is written.
    static boolean EmptyOutputBuffer(j_compress_ptr cinfo)
    {
        Compressor &c = Of(cinfo);
        const std::size_t used = c.capacity;
        const std::size_t grown = std::max(kFirstBuffer, c.capacity * 2);
        auto *bigger = static_cast<unsigned char *>(std::realloc(c.buffer, grown));
        if (!bigger)
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        c.buffer = bigger;
        c.capacity = grown;
        c.destination.next_output_byte = c.buffer + used;
        c.destination.free_in_buffer = c.capacity - used;
        return TRUE;
    }
    static void TermDestination(j_compress_ptr cinfo)
    {
        Compressor &c = Of(cinfo);
        c.size = c.capacity - c.destination.free_in_buffer;
    }

    Compressor()
    {
        cinfo.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = &ErrorExit;
        errors.manager.output_message = &OutputMessage;
        destination.init_destination = &InitDestination;
        destination.empty_output_buffer = &EmptyOutputBuffer;
        destination.term_destination = &TermDestination;
    }

    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }

    QString Message()
    {
        char text[JMSG_LENGTH_MAX] = {};
        errors.manager.format_message(reinterpret_cast<j_common_ptr>(&cinfo), text);
        return QString::fromLocal8Bit(text);
    }

    bool Create()
    {
        if (created)
            return true;
        if (setjmp(errors.jump))
            return false;
        jpeg_create_compress(&cinfo);
        cinfo.client_data = this;
        cinfo.dest = &destination;
        created = true;
        return true;
    }

    // The settings every capture file has had: baseline, 4:2:0 (grey pictures
    // one channel), the usual quality tables, the fast integer transform below
    // quality 96 and the accurate one from there on.
    bool Start(int width, int height, Layout layout, int quality)
    {
        if (setjmp(errors.jump))
            return false;
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = layout.components;
        cinfo.in_color_space = layout.space;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
        const bool grey = layout.space == JCS_GRAYSCALE;
        jpeg_set_colorspace(&cinfo, grey ? JCS_GRAYSCALE : JCS_YCbCr);
        cinfo.comp_info[0].h_samp_factor = grey ? 1 : 2;
        cinfo.comp_info[0].v_samp_factor = grey ? 1 : 2;
        for (int i = 1; i < cinfo.num_components; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
        jpeg_start_compress(&cinfo, TRUE);
        return true;
    }

    bool Write(JSAMPARRAY rows, int count)
    {
        if (setjmp(errors.jump))
            return false;
        return jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count)) == JDIMENSION(count);
    }

    bool End()
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_finish_compress(&cinfo);
        return true;
    }

    void Abort()
    {
        if (created)
            jpeg_abort_compress(&cinfo);
    }
};

JpegEncoder::JpegEncoder() = default;
JpegEncoder::~JpegEncoder() = default;

const unsigned char *JpegEncoder::Data() const
{
    return m_jpeg ? m_jpeg->buffer : nullptr;
}

bool JpegEncoder::Fail(const QString &why)
{
    Abort();
    m_lastError = why;
    return false;
}

void JpegEncoder::Abort()
{
    if (m_active && m_jpeg)
        m_jpeg->Abort();
    m_active = false;
    m_size = 0;
}

bool JpegEncoder::Begin(int width, int height, QImage::Format format, int quality)
{
    Abort();
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return Fail(QStringLiteral("a %1x%2 picture cannot be encoded").arg(width).arg(height));
    Layout layout = LayoutOf(format);
    // Rare layouts (16-bit displays, indexed pictures) go through one kept
    // conversion buffer, a band at a time.
    if (layout.space == JCS_UNKNOWN)
        layout = LayoutOf(QImage::Format_RGB32);
    if (!m_jpeg)
        m_jpeg = std::make_unique<Compressor>();
    if (!m_jpeg->Create())
        return Fail(QStringLiteral("the JPEG compressor cannot start"));
    if (!m_jpeg->buffer) {
        m_jpeg->buffer = static_cast<unsigned char *>(std::malloc(kFirstBuffer));
        if (!m_jpeg->buffer)
            return Fail(QStringLiteral("out of memory for the JPEG of a %1x%2 picture").arg(width).arg(height));
        m_jpeg->capacity = kFirstBuffer;
    }
    m_active = true;
    if (!m_jpeg->Start(width, height, layout, std::clamp(quality, 1, 100)))
        return Fail(m_jpeg->Message());
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowsDone = 0;
    return true;
}

bool JpegEncoder::AddRows(const QImage &band)
{
    if (!m_active)
        return Fail(QStringLiteral("no picture is being encoded"));
    if (band.isNull() || band.width() != m_width || band.format() != m_format)
        return Fail(QStringLiteral("the rows do not belong to the picture being encoded"));
    if (band.height() > m_height - m_rowsDone)
        return Fail(QStringLiteral("more rows than the picture has"));
    const QImage *rows = &band;
    if (LayoutOf(m_format).space == JCS_UNKNOWN) {
        m_converted = band.convertToFormat(QImage::Format_RGB32);
        if (m_converted.isNull())
            return Fail(QStringLiteral("out of memory for a %1x%2 picture").arg(m_width).arg(m_height));
        rows = &m_converted;
    }
    JSAMPROW pointers[kRowsPerCall];
    for (int y = 0; y < rows->height();) {
        const int count = std::min(kRowsPerCall, rows->height() - y);
        for (int i = 0; i < count; ++i)
            pointers[i] = const_cast<JSAMPROW>(rows->constScanLine(y + i));
        if (!m_jpeg->Write(pointers, count))
            return Fail(m_jpeg->Message());
        y += count;
    }
    m_rowsDone += band.height();
    return true;
}

bool JpegEncoder::Finish()
{
    if (!m_active)
        return Fail(QStringLiteral("no picture is being encoded"));
    if (m_rowsDone != m_height)
        return Fail(QStringLiteral("the picture ended after %1 of its %2 rows").arg(m_rowsDone).arg(m_height));
    if (!m_jpeg->End())
        return Fail(m_jpeg->Message());
    m_active = false;
    m_size = m_jpeg->size;
    m_lastError.clear();
    return true;
}

bool JpegEncoder::Encode(const QImage &picture, int quality)
{
    if (picture.isNull())
        return Fail(QStringLiteral("no picture"));
    return Begin(picture.width(), picture.height(), picture.format(), quality) && AddRows(picture) && Finish();
}
