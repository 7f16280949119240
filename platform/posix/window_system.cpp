#include "platform/window_system.h"

#include <xcb/xcb.h>
// The XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <wayland-client-core.h>

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace korvane::platform {

namespace {

// Null before the application object exists. The connection stays Qt's: use it, never close it.
xcb_connection_t* XConnection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// One round trip to the server per call. The 0 (only_if_exists) makes the server create a missing
// atom, so XCB_ATOM_NONE here means that the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

bool UseDetectableAutoRepeat() {
    xcb_connection_t* connection = XConnection();
    if (connection == nullptr)
        return false;
    std::free(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr);
    const bool on = reply != nullptr && (reply->value & flag) != 0;
    std::free(reply);
    return on;
}

void ShowEmptyWindowTitle(QWindow* window) {
    if (window == nullptr)
        return;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // xdg_toplevel.set_title, the request Qt would send with its own fallback.
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto* toplevel = native != nullptr ? static_cast<wl_proxy*>(native->nativeResourceForWindow(
                                                 QByteArrayLiteral("xdg_toplevel"), window))
                                           : nullptr;
        // The request's position in the xdg_toplevel interface, counted from 0: destroy,
        // set_parent, set_title.
        constexpr std::uint32_t kSetTitle = 2;
        if (toplevel != nullptr)
            wl_proxy_marshal_flags(toplevel, kSetTitle, nullptr, wl_proxy_get_version(toplevel), 0,
                                   "");
        return;
    }
    xcb_connection_t* connection = XConnection();
    if (connection == nullptr || window->winId() == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    // Zero elements of 8 bits: the property stays on the window with an empty value instead of
    // being deleted.
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_VISIBLE_NAME"}) {
        if (const xcb_atom_t atom = Atom(connection, name); atom != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, utf8, 8, 0, "");
    }
    // The older title property, which window managers fall back on; its atom is predefined and
    // needs no lookup.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb buffers requests, so without the flush the new title could wait until something else is
    // sent.
    xcb_flush(connection);
}

std::optional<QSize> WindowSizeOnScreen(QWindow* window) {
    xcb_connection_t* connection = XConnection();
    if (connection == nullptr || window == nullptr || window->handle() == nullptr)
        return std::nullopt;
    // handle() was tested first because winId() would create a native window where there is none.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(window->winId())),
        nullptr);
    if (geometry == nullptr)
        return std::nullopt;
    // The server counts device pixels: a width of 1500 at ratio 1.5 gives 1000.
    const qreal ratio = window->devicePixelRatio();
    const QSize size(static_cast<int>(std::lround(geometry->width / ratio)),
                     static_cast<int>(std::lround(geometry->height / ratio)));
    std::free(geometry);
    return size;
}

int DigitOfScanCode(std::uint32_t scanCode) {
    // X11 key codes are the kernel's plus 8: the row 1 to 9 then 0 is 10 to 19.
    const auto platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return -1;
    if (scanCode < 10 || scanCode > 19)
        return -1;
    // 10 gives 1 and 18 gives 9; 19 would give 10, hence its own case.
    return scanCode == 19 ? 0 : static_cast<int>(scanCode) - 9;
}

std::string ScreenColourProfile(QWindow*) {
    xcb_connection_t* connection = XConnection();
    if (connection == nullptr)
        return {};
    const xcb_atom_t atom = Atom(connection, "_ICC_PROFILE");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (atom == XCB_ATOM_NONE || screen == nullptr)
        return {};
    // A profile is a few kilobytes; anything past 4 MB is not one.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, screen->root, atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, (4u << 20) / 4),
                               nullptr);
    std::string profile;
    if (reply != nullptr && reply->format == 8 && reply->bytes_after == 0) {
        profile.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return profile;
}

}  // namespace korvane::platform
