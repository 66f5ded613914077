#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRgb>
#include <QSize>
#include <QStringList>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// An X server of the case's own (Xvfb on a local socket), of the screens
// given ("1280x800x24" each, screen 0 first), which the case may change
// without disturbing the cases that run at the same time on the shared one.
class XvfbServer {
public:
    explicit XvfbServer(const QStringList &screens)
    {
        QStringList arguments;
        for (qsizetype i = 0; i < screens.size(); ++i)
            arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
        // With -displayfd the server picks a free display and writes its
        // number once it takes clients.
        // -noreset: otherwise the server starts over, its screens painted
        // afresh, whenever its last client leaves.
        arguments << QStringLiteral("-noreset") << QStringLiteral("-nolisten") << QStringLiteral("tcp") << QStringLiteral("-displayfd")
                  << QStringLiteral("1");
        m_process.start(QStringLiteral("Xvfb"), arguments);
        if (!m_process.waitForStarted())
            return;
        QByteArray number;
        while (!number.endsWith('\n') && m_process.waitForReadyRead(60000))
            number += m_process.readAllStandardOutput();
        number = number.trimmed();
        if (!number.isEmpty())
            m_display = ':' + number;
    }
    ~XvfbServer()
    {
        if (m_displaySet) {
            if (m_shared.isNull())
                ::unsetenv("DISPLAY");
            else
                ::setenv("DISPLAY", m_shared.constData(), 1);
        }
        // Asked to end, the server takes its lock file and socket away.
        m_process.terminate();
        if (!m_process.waitForFinished())
            m_process.kill();
        m_process.waitForFinished();
    }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool Started() const { return !m_display.isEmpty(); }
    QByteArray Display() const { return m_display; }

    // Makes this server the process's DISPLAY (with `screen`, ".1" say,
    // appended) until it ends.
    void UseAsDisplay(const QByteArray &screen = QByteArray())
    {
        if (!m_displaySet)
            m_shared = qgetenv("DISPLAY");
        m_displaySet = true;
        ::setenv("DISPLAY", (m_display + screen).constData(), 1);
    }

    // Paints the root window of X screen 0 in the first colour, that of
    // screen 1 in the second and so on.
    template <size_t N>
    bool PaintScreens(const QRgb (&colours)[N]) const
    {
        for (size_t i = 0; i < N; ++i) {
            if (!PaintScreen(int(i), colours[i]))
                return false;
        }
        return true;
    }

    // Paints the root window of X screen `screen` in one colour, in
    // whatever pixel layout that screen has; the server has done it when
    // this returns true.
    bool PaintScreen(int screen, QRgb rgb) const
    {
        xcb_screen_t *found = nullptr;
        const Connection connection = Connect(screen, &found);
        if (!found)
            return false;
        xcb_connection_t *conn = connection.get();
        const auto channel = [](int value) { return uint16_t(value * 0x101); };
        std::unique_ptr<xcb_alloc_color_reply_t, decltype(&std::free)> colour(
            xcb_alloc_color_reply(conn,
                                  xcb_alloc_color(conn, found->default_colormap, channel(qRed(rgb)),
                                                  channel(qGreen(rgb)), channel(qBlue(rgb))),
                                  nullptr),
            &std::free);
        if (!colour)
            return false;
        const uint32_t pixel[] = {colour->pixel};
        xcb_change_window_attributes(conn, found->root, XCB_CW_BACK_PIXEL, pixel);
        xcb_clear_area(conn, 0, found->root, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return true;
    }

    // Gives X screen `screen` a root window of `size`, no larger than the
    // one it started with, with its one display showing all of it, as
    // setting a mode with xrandr does; the server has done it when this
    // returns true.
    bool SetScreenSize(int screen, const QSize &size) const
    {
        xcb_screen_t *found = nullptr;
        const Connection connection = Connect(screen, &found);
        if (!found)
            return false;
        xcb_connection_t *conn = connection.get();
        const xcb_window_t root = found->root;
        std::free(xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
        using Resources = std::unique_ptr<xcb_randr_get_screen_resources_current_reply_t, decltype(&std::free)>;
        const Resources resources(
            xcb_randr_get_screen_resources_current_reply(conn, xcb_randr_get_screen_resources_current(conn, root),
                                                         nullptr),
            &std::free);
        if (!resources || resources->num_crtcs < 1 || resources->num_outputs < 1)
            return false;
        const xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(resources.get())[0];
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
        const auto setCrtc = [&](xcb_randr_mode_t mode) {
            std::unique_ptr<xcb_randr_set_crtc_config_reply_t, decltype(&std::free)> set(
                xcb_randr_set_crtc_config_reply(conn,
                                                xcb_randr_set_crtc_config(conn, crtc, XCB_CURRENT_TIME,
                                                                          resources->config_timestamp, 0, 0, mode,
                                                                          XCB_RANDR_ROTATION_ROTATE_0, mode ? 1 : 0,
                                                                          &output),
                                                nullptr),
                &std::free);
            return set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
        };
        const auto checked = [&](xcb_void_cookie_t cookie) {
            xcb_generic_error_t *error = xcb_request_check(conn, cookie);
            std::free(error);
            return !error;
        };
        // The display goes off first: the root may not shrink under it.
        if (!setCrtc(0)
            || !checked(xcb_randr_set_screen_size_checked(conn, root, uint16_t(size.width()),
                                                          uint16_t(size.height()), uint32_t(size.width() / 4),
                                                          uint32_t(size.height() / 4))))
            return false;
        xcb_randr_mode_t mode = 0;
        const xcb_randr_mode_info_t *modes = xcb_randr_get_screen_resources_current_modes(resources.get());
        for (int i = 0; i < resources->num_modes; ++i) {
            if (modes[i].width == size.width() && modes[i].height == size.height())
                mode = modes[i].id;
        }
        if (!mode) {
            const QByteArray name = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            xcb_randr_mode_info_t info;
            std::memset(&info, 0, sizeof info);
            info.width = uint16_t(size.width());
            info.height = uint16_t(size.height());
            info.htotal = info.width;
            info.vtotal = info.height;
            info.dot_clock = uint32_t(60 * size.width() * size.height());
            info.name_len = uint16_t(name.size());
            std::unique_ptr<xcb_randr_create_mode_reply_t, decltype(&std::free)> made(
                xcb_randr_create_mode_reply(
                    conn, xcb_randr_create_mode(conn, root, info, uint32_t(name.size()), name.constData()), nullptr),
                &std::free);
            if (!made || !checked(xcb_randr_add_output_mode_checked(conn, output, made->mode)))
                return false;
            mode = made->mode;
        }
        return setCrtc(mode);
    }

private:
    using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

    // A connection of its own to X screen `screen` of this server, which it
    // sets `found` to; null when the server or that screen is not there.
    Connection Connect(int screen, xcb_screen_t **found) const
    {
        Connection conn(xcb_connect(m_display.constData(), nullptr), &xcb_disconnect);
        if (xcb_connection_has_error(conn.get()))
            return conn;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            *found = it.data;
        return conn;
    }

    QProcess m_process;
    QByteArray m_display;
    QByteArray m_shared;
    bool m_displaySet = false;
};
