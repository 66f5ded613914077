#include "platform/DisplayCapture.h"

#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

template <typename T>
struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeDeleter<T>>;

QString EnvText(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

}  // namespace

// One X screen that is captured: its root window, where it sits on the
// desktop and how the server lays out its pixels.
struct DisplayCapture::Screen {
    int number = 0;
    xcb_window_t root = 0;
    QRect desktop;  // the root window in its own pixels
    QPoint origin;  // the root window's top-left corner on the desktop
    QImage::Format format = QImage::Format_Invalid;
    int bitsPerPixel = 0;
    int scanlinePad = 32;

    // The length of one row of a Z-pixmap picture as the server pads it.
    qsizetype Stride(int width) const
    {
        const qsizetype bits = qsizetype(width) * bitsPerPixel;
        return (bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    }

    // Reads how the server lays out the pixels of `screen`; false, with the
    // layout named, when pictures of it cannot be read.
    bool ReadLayout(const xcb_setup_t *setup, xcb_screen_t *screen, QString *layout)
    {
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == screen->root_depth) {
                bitsPerPixel = f.data->bits_per_pixel;
                scanlinePad = f.data->scanline_pad;
            }
        }
        const xcb_visualtype_t *visual = nullptr;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen->root_visual) {
                    visual = v.data;
                    break;
                }
            }
        }
        const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        if (visual && lsbFirst && bitsPerPixel == 32 && visual->red_mask == 0xff0000u
            && visual->green_mask == 0xff00u && visual->blue_mask == 0xffu)
            format = QImage::Format_RGB32;
        else if (visual && lsbFirst && bitsPerPixel == 16 && visual->red_mask == 0xf800u
                 && visual->green_mask == 0x7e0u && visual->blue_mask == 0x1fu)
            format = QImage::Format_RGB16;
        *layout = QStringLiteral("depth %1, %2 bits").arg(screen->root_depth).arg(bitsPerPixel);
        root = screen->root;
        desktop = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        return format != QImage::Format_Invalid;
    }
};

struct DisplayCapture::Connection {
    // One shared-memory segment the server writes pictures of one size into.
    struct Segment {
        QSize size;
        size_t bytes = 0;
        xcb_shm_seg_t id = 0;
        void *memory = nullptr;
        // A memory file handed to the server, when it takes one; otherwise
        // -1, and the segment is a System V one.
        int fd = -1;
    };

    xcb_connection_t *conn = nullptr;
    // Made once at the start: an Area points into it.
    std::vector<Screen> screens;
    bool randr = false;
    // The first event number of RandR, once the server tells this
    // connection when a screen changes its size; 0 until then.
    uint8_t sizeEvents = 0;
    bool shm = false;
    // Whether the server maps memory files handed to it (MIT-SHM 1.2).
    bool shmFd = false;
    std::vector<Segment> segments;
    // A monitor's name is an atom, and an atom names the same text for as
    // long as the server runs: each is asked for once, not at every capture.
    QHash<xcb_atom_t, QString> atomNames;
    // The one segment of GrabBands: two bands of the widest display so far.
    Segment bands;
    // The area GrabBands read first after the last list of displays, and the
    // first band of it asked for together with the next list.
    Area firstArea;
    bool firstAfterList = false;
    struct BandAhead {
        Area area;
        xcb_shm_get_image_cookie_t cookie;
    };
    std::optional<BandAhead> ahead;
    // The list of displays asked for by AskForDisplays and not taken yet:
    // the monitors of each screen, in the order of `screens`.
    std::optional<std::vector<xcb_randr_get_monitors_cookie_t>> listAhead;

    // Asks for the band of `area` beginning at row `top` into its half of
    // the band segment.
    xcb_shm_get_image_cookie_t AskBand(const Area &area, int top) const
    {
        const QRect &r = area.rect;
        const int rows = std::min(kBandRows, r.height() - top);
        const size_t half = size_t(area.screen->Stride(r.width())) * kBandRows;
        const uint32_t offset = uint32_t(size_t((top / kBandRows) % 2) * half);
        return xcb_shm_get_image(conn, area.screen->root, int16_t(r.x()), int16_t(r.y() + top), uint16_t(r.width()),
                                 uint16_t(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, bands.id, offset);
    }

    // The band asked for ahead, when it is of `area`; otherwise it is
    // dropped. Either way it is no longer ahead.
    std::optional<xcb_shm_get_image_cookie_t> TakeAhead(const Area &area)
    {
        std::optional<xcb_shm_get_image_cookie_t> taken;
        if (ahead && ahead->area == area)
            taken = ahead->cookie;
        else if (ahead)
            xcb_discard_reply(conn, ahead->cookie.sequence);
        ahead.reset();
        return taken;
    }
    void DropAhead() { TakeAhead(Area()); }

    // A list asked for ahead and not taken would show the displays of some
    // earlier moment to whoever asks next.
    void DropListAhead()
    {
        if (listAhead) {
            for (const xcb_randr_get_monitors_cookie_t &cookie : *listAhead)
                xcb_discard_reply(conn, cookie.sequence);
        }
        listAhead.reset();
    }

    // Asks for the list of monitors, and for the first band of the area
    // grabbed first after the last list: most likely the display grabbed
    // first again, so the server fills it while the caller names the file
    // and the grab begins without waiting for it.
    // The lists of all screens go out together and come back in one round
    // trip.
    std::vector<xcb_randr_get_monitors_cookie_t> AskList(bool bandAllowed)
    {
        DropAhead();
        std::vector<xcb_randr_get_monitors_cookie_t> monitors;
        monitors.reserve(screens.size());
        for (const Screen &screen : screens)
            monitors.push_back(xcb_randr_get_monitors(conn, screen.root, 1));
        if (bandAllowed)
            AskFirstBand();
        return monitors;
    }
    // The sizes in the connection's start-up data are those of that moment:
    // a screen resized since (a monitor plugged in, a mode set) is measured
    // again, and the screens after it move with its right edge. The events
    // the server sent before the answers already waited for are in by now,
    // so a list of displays is never cut to a size older than itself; only
    // a change costs a round trip.
    void FollowSizeChanges()
    {
        if (!sizeEvents)
            return;
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
            changed = changed || (event->response_type & 0x7f) == sizeEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY;
            std::free(event);
        }
        if (!changed)
            return;
        std::vector<xcb_get_geometry_cookie_t> asked;
        asked.reserve(screens.size());
        for (const Screen &screen : screens)
            asked.push_back(xcb_get_geometry(conn, screen.root));
        int left = 0;
        for (size_t i = 0; i < screens.size(); ++i) {
            XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, asked[i], nullptr));
            if (geometry)
                screens[i].desktop = QRect(0, 0, geometry->width, geometry->height);
            screens[i].origin = QPoint(left, 0);
            left += screens[i].desktop.width();
        }
    }

    void AskFirstBand()
    {
        if (shm && !firstArea.isEmpty()
            && bands.bytes >= 2 * size_t(firstArea.screen->Stride(firstArea.rect.width())) * kBandRows)
            ahead = BandAhead{firstArea, AskBand(firstArea, 0)};
    }

    // A segment of `bytes` that the server holds too; false, with the
    // reason, when there is none.
    bool Make(size_t bytes, Segment *segment, QString *error)
    {
        if (shmFd && MakeFromFile(bytes, segment))
            return true;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            *error = QStringLiteral("no shared memory: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        void *memory = shmat(id, nullptr, SHM_RDONLY);
        if (memory == reinterpret_cast<void *>(-1)) {
            *error = QStringLiteral("no shared memory: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t segmentId = xcb_generate_id(conn);
        XReply<xcb_generic_error_t> attachError(
            xcb_request_check(conn, xcb_shm_attach_checked(conn, segmentId, id, 0)));
        // Once the server holds it, the segment goes away with the last
        // detach, even when this process dies between grabs.
        shmctl(id, IPC_RMID, nullptr);
        if (attachError) {
            *error = QStringLiteral("the X server refused the shared memory (error %1)").arg(attachError->error_code);
            shmdt(memory);
            return false;
        }
        segment->bytes = bytes;
        segment->id = segmentId;
        segment->memory = memory;
        return true;
    }

    // A segment in a memory file: unlike a System V one its pages can be
    // given back while the server keeps it (Empty), and this process maps
    // them in a run at a time rather than one fault per page.
    bool MakeFromFile(size_t bytes, Segment *segment)
    {
        const int fd = memfd_create("tb-capture", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        void *memory = MAP_FAILED;
        if (ftruncate(fd, off_t(bytes)) == 0)
            memory = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        // The connection closes the descriptor it sends.
        const int sent = memory == MAP_FAILED ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (sent < 0) {
            if (memory != MAP_FAILED)
                munmap(memory, bytes);
            close(fd);
            return false;
        }
        const xcb_shm_seg_t segmentId = xcb_generate_id(conn);
        XReply<xcb_generic_error_t> attachError(
            xcb_request_check(conn, xcb_shm_attach_fd_checked(conn, segmentId, sent, 0)));
        if (attachError) {
            munmap(memory, bytes);
            close(fd);
            // The System V kind is tried from now on.
            shmFd = false;
            return false;
        }
        segment->bytes = bytes;
        segment->id = segmentId;
        segment->memory = memory;
        segment->fd = fd;
        return true;
    }

    // Gives the pages of `segment` back to the system while the server
    // keeps it: the next picture written into it takes fresh ones. False
    // when the segment cannot do that.
    static bool Empty(const Segment &segment)
    {
        return segment.fd >= 0
            && fallocate(segment.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(segment.bytes)) == 0;
    }

    void Release(const Segment &segment)
    {
        if (!xcb_connection_has_error(conn))
            xcb_shm_detach(conn, segment.id);
        if (segment.fd >= 0) {
            munmap(segment.memory, segment.bytes);
            close(segment.fd);
        } else {
            shmdt(segment.memory);
        }
    }

    ~Connection()
    {
        for (const Segment &segment : segments)
            Release(segment);
        if (bands.memory)
            Release(bands);
        if (conn)
            xcb_disconnect(conn);
    }
};

DisplayCapture::DisplayCapture() = default;
DisplayCapture::~DisplayCapture() = default;

bool DisplayCapture::IsWaylandSession()
{
    if (EnvText("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return true;
    if (!EnvText("WAYLAND_DISPLAY").isEmpty())
        return true;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive))
        return true;
    return false;
}

void DisplayCapture::Disconnect()
{
    m_x.reset();
}

bool DisplayCapture::Connect()
{
    if (m_x && xcb_connection_has_error(m_x->conn))
        Disconnect();
    if (m_x)
        return true;

    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->conn = xcb_connect(nullptr, &screenNumber);
    if (!x->conn || xcb_connection_has_error(x->conn)) {
        m_lastError = QStringLiteral("no X server answers on DISPLAY \"%1\"").arg(EnvText("DISPLAY"));
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(x->conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (screenNumber >= it.rem) {
        m_lastError = QStringLiteral("the X server has no screen %1").arg(screenNumber);
        return false;
    }

    // The pixel layout of each root window decides how its pictures are
    // read; a screen whose pictures cannot be read is left out, not the
    // others with it.
    const bool severalScreens = it.rem > 1;
    QStringList skipped;
    int left = 0;
    x->screens.reserve(size_t(it.rem));
    for (int number = 0; it.rem; xcb_screen_next(&it), ++number) {
        Screen screen;
        QString layout;
        if (!screen.ReadLayout(setup, it.data, &layout)) {
            skipped.append(severalScreens
                               ? QStringLiteral("X screen %1 is not captured: its pixel layout (%2) is not supported")
                                     .arg(number)
                                     .arg(layout)
                               : QStringLiteral("the X server's pixel layout (%1) is not supported").arg(layout));
            continue;
        }
        screen.number = number;
        screen.origin = QPoint(left, 0);
        left += screen.desktop.width();
        x->screens.push_back(screen);
    }
    if (x->screens.empty()) {
        m_lastError = skipped.join(QLatin1String("; "));
        m_skippedScreens.clear();
        return false;
    }
    m_skippedScreens = skipped.join(QLatin1String("; "));

    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(x->conn, &xcb_randr_id);
    if (randr && randr->present) {
        XReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(x->conn, xcb_randr_query_version(x->conn, 1, 5), nullptr));
        x->randr = version && (version->major_version > 1 || version->minor_version >= 5);
        if (version) {
            for (const Screen &screen : x->screens)
                xcb_randr_select_input(x->conn, screen.root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
            x->sizeEvents = randr->first_event;
        }
    }
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(x->conn, &xcb_shm_id);
    x->shm = shm && shm->present;
    if (x->shm) {
        XReply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(x->conn, xcb_shm_query_version(x->conn), nullptr));
        x->shmFd = version && (version->major_version > 1 || version->minor_version >= 2);
    }
    m_x = std::move(x);
    return true;
}

bool DisplayCapture::UsesSharedMemory()
{
    return m_shmAllowed && Connect() && m_x->shm;
}

std::vector<DisplayCapture::Monitor> DisplayCapture::ActiveDisplays()
{
    std::vector<Monitor> result;
    if (!Connect())
        return result;

    std::vector<xcb_randr_get_monitors_cookie_t> monitors;
    if (m_x->listAhead) {
        // Asked for by AskForDisplays, with its first band.
        monitors = std::move(*m_x->listAhead);
        m_x->listAhead.reset();
    } else if (m_x->randr) {
        monitors = m_x->AskList(m_shmAllowed);
    } else {
        m_x->DropAhead();
        if (m_shmAllowed)
            m_x->AskFirstBand();
    }

    // The names not known yet, asked for together.
    struct Asked {
        size_t display;
        xcb_atom_t atom;
        xcb_get_atom_name_cookie_t cookie;
    };
    std::vector<Asked> asked;
    std::vector<XReply<xcb_randr_get_monitors_reply_t>> replies;
    replies.reserve(m_x->screens.size());
    for (size_t i = 0; i < m_x->screens.size(); ++i)
        replies.emplace_back(
            m_x->randr ? xcb_randr_get_monitors_reply(m_x->conn, monitors[i], nullptr) : nullptr);
    m_x->FollowSizeChanges();
    for (size_t i = 0; i < m_x->screens.size(); ++i) {
        const Screen &screen = m_x->screens[i];
        const size_t before = result.size();
        const XReply<xcb_randr_get_monitors_reply_t> &reply = replies[i];
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const QRect bounds = QRect(it.data->x, it.data->y, it.data->width, it.data->height)
                                         .intersected(screen.desktop);
                if (bounds.isEmpty())
                    continue;
                const auto known = m_x->atomNames.constFind(it.data->name);
                result.push_back({bounds.translated(screen.origin),
                                  known == m_x->atomNames.cend() ? QString() : *known, screen.number});
                if (known == m_x->atomNames.cend())
                    asked.push_back({result.size() - 1, it.data->name, xcb_get_atom_name(m_x->conn, it.data->name)});
            }
        }
        if (result.size() == before && !xcb_connection_has_error(m_x->conn) && !screen.desktop.isEmpty())
            result.push_back({screen.desktop.translated(screen.origin), QStringLiteral("screen"), screen.number});
    }
    for (const Asked &a : asked) {
        XReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(m_x->conn, a.cookie, nullptr));
        if (!name)
            continue;
        const QString text =
            QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        result[a.display].Name = text;
        m_x->atomNames.insert(a.atom, text);
    }
    DropUnusedSegments(result);
    if (xcb_connection_has_error(m_x->conn)) {
        m_lastError = QStringLiteral("the connection to the X server broke");
        Disconnect();
        result.clear();
        return result;
    }
    // Without RandR no reply was waited for, which would have sent the band
    // asked for ahead along: it goes out now.
    if (m_x->ahead)
        xcb_flush(m_x->conn);
    m_x->firstAfterList = true;
    return result;
}

void DisplayCapture::AskForDisplays()
{
    if (!m_x || !m_x->randr || xcb_connection_has_error(m_x->conn))
        return;
    m_x->DropListAhead();
    m_x->listAhead = m_x->AskList(m_shmAllowed);
    xcb_flush(m_x->conn);
}

void DisplayCapture::DropAskedDisplays()
{
    if (m_x && m_x->listAhead) {
        m_x->DropListAhead();
        m_x->DropAhead();
    }
}

DisplayCapture::Area DisplayCapture::DesktopArea(const Monitor &display)
{
    Area area;
    for (const Screen &screen : m_x->screens) {
        if (screen.number == display.Screen) {
            area = {&screen, display.Bounds.translated(-screen.origin).intersected(screen.desktop)};
            break;
        }
    }
    if (area.isEmpty())
        m_lastError = QStringLiteral("display %1x%2+%3+%4 lies outside the desktop")
                          .arg(display.Bounds.width())
                          .arg(display.Bounds.height())
                          .arg(display.Bounds.x())
                          .arg(display.Bounds.y());
    return area;
}

QImage DisplayCapture::Grab(const Monitor &display)
{
    if (!Connect())
        return QImage();
    m_x->DropListAhead();
    m_x->DropAhead();
    const Area area = DesktopArea(display);
    if (area.isEmpty())
        return QImage();
    QImage image;
    if (m_shmAllowed && m_x->shm) {
        image = GrabShared(area);
        // A remote server, or one that refuses our segment, gets plain requests
        // from now on.
        if (image.isNull() && m_x && !xcb_connection_has_error(m_x->conn))
            m_x->shm = false;
    }
    if (image.isNull() && m_x && !xcb_connection_has_error(m_x->conn))
        image = GrabPlain(area);
    if (m_x && xcb_connection_has_error(m_x->conn)) {
        m_lastError = QStringLiteral("the connection to the X server broke");
        Disconnect();
        return QImage();
    }
    return image;
}

void DisplayCapture::ReleaseBuffers()
{
    if (!m_x)
        return;
    m_x->DropListAhead();
    // A band asked for ahead lands in the band segment: it goes first.
    m_x->DropAhead();
    if (m_x->segments.empty() && !m_x->bands.memory)
        return;
    for (const Connection::Segment &segment : m_x->segments)
        m_x->Release(segment);
    m_x->segments.clear();
    if (m_x->bands.memory)
        m_x->Release(m_x->bands);
    m_x->bands = {};
    // The detach goes out now, not with the next capture's first request.
    xcb_flush(m_x->conn);
}

void DisplayCapture::EmptyBuffers()
{
    // A band asked for ahead would land in pages about to go.
    if (!m_x || m_x->ahead || !m_x->bands.memory)
        return;
    Connection::Empty(m_x->bands);
}

void DisplayCapture::DropUnusedSegments(const std::vector<Monitor> &displays)
{
    if (!m_x)
        return;
    auto &segments = m_x->segments;
    for (auto it = segments.begin(); it != segments.end();) {
        const bool used = std::any_of(displays.cbegin(), displays.cend(),
                                      [&](const Monitor &display) { return display.Bounds.size() == it->size; });
        if (used) {
            ++it;
        } else {
            m_x->Release(*it);
            it = segments.erase(it);
        }
    }
}

QImage DisplayCapture::GrabShared(const Area &where)
{
    const QRect &area = where.rect;
    const qsizetype stride = where.screen->Stride(area.width());
    const size_t size = size_t(stride) * size_t(area.height());
    auto &segments = m_x->segments;
    // A screen of another depth needs other bytes for the same size.
    auto segment = std::find_if(segments.begin(), segments.end(), [&](const Connection::Segment &s) {
        return s.size == area.size() && s.bytes == size;
    });
    if (segment == segments.end()) {
        Connection::Segment made;
        if (!m_x->Make(size, &made, &m_lastError))
            return QImage();
        made.size = area.size();
        segments.push_back(made);
        segment = segments.end() - 1;
    }

    xcb_generic_error_t *rawError = nullptr;
    XReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        m_x->conn,
        xcb_shm_get_image(m_x->conn, where.screen->root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id,
                          0),
        &rawError));
    XReply<xcb_generic_error_t> error(rawError);
    if (!reply || error || reply->size < size) {
        m_lastError = QStringLiteral("the X server sent no picture (error %1)").arg(error ? error->error_code : 0);
        m_x->Release(*segment);
        segments.erase(segment);
        return QImage();
    }
    const QImage shared(static_cast<const uchar *>(segment->memory), area.width(), area.height(), stride,
                        where.screen->format);
    if (m_reuseBuffers)
        return shared;
    QImage copy = shared.copy();
    if (copy.isNull())
        m_lastError = QStringLiteral("out of memory for a %1x%2 picture").arg(area.width()).arg(area.height());
    return copy;
}

QImage DisplayCapture::GrabPlain(const Area &where)
{
    const QRect &area = where.rect;
    xcb_generic_error_t *rawError = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        m_x->conn,
        xcb_get_image(m_x->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, where.screen->root, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        &rawError);
    XReply<xcb_generic_error_t> error(rawError);
    if (!reply || error) {
        std::free(reply);
        m_lastError = QStringLiteral("the X server sent no picture (error %1)").arg(error ? error->error_code : 0);
        return QImage();
    }
    const int length = xcb_get_image_data_length(reply);
    const qsizetype stride = length / area.height();
    if (stride < qsizetype(area.width()) * (where.screen->bitsPerPixel / 8)) {
        std::free(reply);
        m_lastError = QStringLiteral("the X server sent a short picture");
        return QImage();
    }
    // The picture keeps the reply's memory and frees it when it goes.
    return QImage(xcb_get_image_data(reply), area.width(), area.height(), stride, where.screen->format,
                  [](void *p) { std::free(p); }, reply);
}

bool DisplayCapture::HandOverInBands(const QImage &picture, const QSize &displaySize, const BandSink &sink)
{
    if (picture.isNull())
        return false;
    QImage fitted;
    const QImage *whole = &picture;
    if (picture.width() > displaySize.width() || picture.height() > displaySize.height()) {
        fitted = picture.scaled(displaySize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        whole = &fitted;
    }
    for (int top = 0; top < whole->height(); top += kBandRows) {
        const int rows = std::min(kBandRows, whole->height() - top);
        const QImage band(whole->constScanLine(top), whole->width(), rows, whole->bytesPerLine(), whole->format());
        if (!sink(band, top, whole->size()))
            return false;
    }
    return true;
}

bool DisplayCapture::GrabBands(const Monitor &display, const BandSink &sink)
{
    if (!Connect())
        return false;
    m_x->DropListAhead();
    const Area area = DesktopArea(display);
    if (m_x->firstAfterList) {
        m_x->firstArea = area;
        m_x->firstAfterList = false;
    }
    if (area.isEmpty()) {
        m_x->DropAhead();
        return false;
    }
    bool done = false;
    int shared = -1;
    if (m_shmAllowed && m_x->shm) {
        shared = GrabBandsShared(area, sink);
        // A remote server, or one that refuses our segment, gets plain
        // requests from now on.
        if (shared < 0 && m_x && !xcb_connection_has_error(m_x->conn))
            m_x->shm = false;
        done = shared > 0;
    }
    if (m_x)
        m_x->DropAhead();
    if (shared < 0 && m_x && !xcb_connection_has_error(m_x->conn))
        done = GrabBandsPlain(area, sink);
    if (m_x && xcb_connection_has_error(m_x->conn)) {
        m_lastError = QStringLiteral("the connection to the X server broke");
        Disconnect();
        return false;
    }
    return done;
}

int DisplayCapture::GrabBandsShared(const Area &where, const BandSink &sink)
{
    const QRect &area = where.rect;
    std::optional<xcb_shm_get_image_cookie_t> ahead = m_x->TakeAhead(where);
    const qsizetype stride = where.screen->Stride(area.width());
    const size_t half = size_t(stride) * kBandRows;
    Connection::Segment &segment = m_x->bands;
    if (segment.bytes < 2 * half) {
        // A band asked for ahead would land in the segment given back here.
        if (ahead)
            xcb_discard_reply(m_x->conn, ahead->sequence);
        ahead.reset();
        if (segment.memory)
            m_x->Release(segment);
        segment = {};
        if (!m_x->Make(2 * half, &segment, &m_lastError)) {
            segment = {};
            return -1;
        }
    }
    xcb_shm_get_image_cookie_t next = ahead ? *ahead : m_x->AskBand(where, 0);
    for (int top = 0; top < area.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, area.height() - top);
        xcb_generic_error_t *rawError = nullptr;
        XReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(m_x->conn, next, &rawError));
        XReply<xcb_generic_error_t> error(rawError);
        if (!reply || error || reply->size < size_t(stride) * size_t(rows)) {
            m_lastError =
                QStringLiteral("the X server sent no picture (error %1)").arg(error ? error->error_code : 0);
            m_x->Release(segment);
            segment = {};
            return top == 0 ? -1 : 0;
        }
        // The server fills the other half while the sink reads this one.
        const bool more = top + kBandRows < area.height();
        if (more) {
            next = m_x->AskBand(where, top + kBandRows);
            xcb_flush(m_x->conn);
        }
        const uchar *memory = static_cast<const uchar *>(segment.memory) + (top / kBandRows) % 2 * half;
        if (!sink(QImage(memory, area.width(), rows, stride, where.screen->format), top, area.size())) {
            if (more)
                xcb_discard_reply(m_x->conn, next.sequence);
            m_lastError = QStringLiteral("the picture was not taken in");
            return 0;
        }
    }
    return 1;
}

bool DisplayCapture::GrabBandsPlain(const Area &where, const BandSink &sink)
{
    const QRect &area = where.rect;
    auto request = [&](int top) {
        const int rows = std::min(kBandRows, area.height() - top);
        return xcb_get_image(m_x->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, where.screen->root, int16_t(area.x()),
                             int16_t(area.y() + top), uint16_t(area.width()), uint16_t(rows), ~0u);
    };
    xcb_get_image_cookie_t next = request(0);
    for (int top = 0; top < area.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, area.height() - top);
        xcb_generic_error_t *rawError = nullptr;
        XReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_x->conn, next, &rawError));
        XReply<xcb_generic_error_t> error(rawError);
        if (!reply || error) {
            m_lastError =
                QStringLiteral("the X server sent no picture (error %1)").arg(error ? error->error_code : 0);
            return false;
        }
        // The next band is on its way while the sink reads this one.
        const bool more = top + kBandRows < area.height();
        if (more) {
            next = request(top + kBandRows);
            xcb_flush(m_x->conn);
        }
        const qsizetype stride = xcb_get_image_data_length(reply.get()) / rows;
        bool taken = false;
        if (stride < qsizetype(area.width()) * (where.screen->bitsPerPixel / 8))
            m_lastError = QStringLiteral("the X server sent a short picture");
        else if (!sink(QImage(xcb_get_image_data(reply.get()), area.width(), rows, stride, where.screen->format),
                       top, area.size()))
            m_lastError = QStringLiteral("the picture was not taken in");
        else
            taken = true;
        if (!taken) {
            if (more)
                xcb_discard_reply(m_x->conn, next.sequence);
            return false;
        }
    }
    return true;
}
