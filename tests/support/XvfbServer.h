#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRgb>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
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
        xcb_connection_t *conn = xcb_connect(m_display.constData(), nullptr);
        const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(conn, &xcb_disconnect);
        if (xcb_connection_has_error(conn))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return false;
        const auto channel = [](int value) { return uint16_t(value * 0x101); };
        std::unique_ptr<xcb_alloc_color_reply_t, decltype(&std::free)> colour(
            xcb_alloc_color_reply(conn,
                                  xcb_alloc_color(conn, it.data->default_colormap, channel(qRed(rgb)),
                                                  channel(qGreen(rgb)), channel(qBlue(rgb))),
                                  nullptr),
            &std::free);
        if (!colour)
            return false;
        const uint32_t pixel[] = {colour->pixel};
        xcb_change_window_attributes(conn, it.data->root, XCB_CW_BACK_PIXEL, pixel);
        xcb_clear_area(conn, 0, it.data->root, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return true;
    }

private:
    QProcess m_process;
    QByteArray m_display;
    QByteArray m_shared;
    bool m_displaySet = false;
};
