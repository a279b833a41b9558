/*
 * Shows the start-up picture in a fixed 500 by 304 frameless window with rounded corners, centred
 * on its screen. showPainted gets the picture on screen before start-up work blocks the event
 * loop. On X11 it first makes the picture the window's background on the server, then shows the
 * window and pumps events until the window has painted and is exposed, or the time limit runs out.
 * ShowSplashOnStartup reads the setting and shows the splash unless the setting is a DWORD of
 * zero.
 */
#include "app/SplashScr.h"

#include "app/RoundedWindowShape.h"
#include "app/SettingsClass.h"
#include "platform/TRegistry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>

namespace brenvik {

namespace {

constexpr int ClientWidth = 500;
constexpr int ClientHeight = 304;
constexpr int CornerEllipse = 30;

// On X11 the server itself paints the picture as the window's background, so that it shows
// whenever the window is exposed: also while the start-up steps block the event loop, and when a
// window manager maps the window late or maps it again.
void paintBackgroundOnTheServer(QWidget& window, const QPixmap& picture) {
    // Off X11, or without a GUI application, there is no X11 interface, so only paintEvent draws
    // the picture.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (geometry == nullptr)
        return;
    const std::uint8_t depth = geometry->depth;
    // The xcb reply is allocated for the caller, who frees it with free().
    std::free(geometry);
    // 32-bit pixels in the server's (little-endian) order, as Qt's RGB32 lays them out.
    if (depth != 24 && depth != 32)
        return;
    // Cropped to the window, so the server pixmap has exactly the window's size.
    const QImage image = picture.toImage()
                             .copy(0, 0, window.width(), window.height())
                             .convertToFormat(depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, pixmap, id, static_cast<std::uint16_t>(image.width()),
                      static_cast<std::uint16_t>(image.height()));
    const xcb_gcontext_t context = xcb_generate_id(connection);
    xcb_create_gc(connection, context, pixmap, 0, nullptr);
    // In strips that fit one request.
    const std::size_t requestBytes = std::min<std::size_t>(
        std::size_t{xcb_get_maximum_request_length(connection)} * 4 - 64, 256 * 1024);
    // The maximum request length counts 4-byte units, and 64 bytes are left for the request
    // header. For example, 500 pixels of 4 bytes make a 2000-byte line, and the 256 KiB cap then
    // gives 131 rows, so 304 rows go as 131, 131 and 42. The max(1, ...) keeps the loop moving
    // even if one line exceeds the limit.
    const int line = static_cast<int>(image.bytesPerLine());
    const int rows = std::max(1, static_cast<int>(requestBytes) / line);
    for (int top = 0; top < image.height(); top += rows) {
        const int count = std::min(rows, image.height() - top);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context,
                      static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(count),
                      0, static_cast<std::int16_t>(top), 0, depth,
                      static_cast<std::uint32_t>(count * line), image.constScanLine(top));
    }
    xcb_free_gc(connection, context);
    // The window now holds the pixmap, so freeing the id afterwards does not drop the background.
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(connection, pixmap); // the window keeps its background
    // A width and height of zero clear the whole window, which the server repaints with the new
    // background.
    xcb_clear_area(connection, 0, id, 0, 0, 0, 0);
    xcb_flush(connection);
}

} // namespace

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      picture_(QStringLiteral(":/images/splash.jpg")) {
    setObjectName(QStringLiteral("SplashScreen"));
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    // An ellipse of 30 gives corners with a radius of 15 pixels.
    setMask(roundedRegion(width(), height(), CornerEllipse));
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void TSplashScreen::paintEvent(QPaintEvent*) {
    // Unscaled from the top-left corner: the picture's last row falls outside the window.
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
    // showPainted waits for this flag.
    painted_ = true;
}

void TSplashScreen::showPainted(std::chrono::milliseconds limit) {
    paintBackgroundOnTheServer(*this, picture_);
    show();
    // Clicks and socket work are held back while the splash waits, so nothing else runs during
    // start-up.
    constexpr auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    const auto end = std::chrono::steady_clock::now() + limit;
    const auto onScreen = [this] {
        return painted_ && windowHandle() != nullptr && windowHandle()->isExposed();
    };
    while (!onScreen() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(flags);
        // Sleeps briefly between passes rather than spinning while the window manager maps the
        // window.
        if (!onScreen())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last pass runs whether or not the wait timed out; sync then makes the display server
    // finish the pending requests.
    QCoreApplication::processEvents(flags);
    QGuiApplication::sync();
}

void TSplashScreen::repaintNow() {
    // repaint() paints at once, unlike update(), because the event loop may not run again soon.
    repaint();
    QGuiApplication::sync();
}

bool ShowSplashOnStartup() {
    using namespace platform;
    try {
        // Any missing key, a value that is not a DWORD, or a registry error means the splash is
        // shown.
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(SettingsKeyPath) ||
            registry.GetDataTypeCode("ShowSplashOnStartup") != REG_DWORD)
            return true;
        return registry.ReadInteger("ShowSplashOnStartup") != 0;
    } catch (const ERegistryException&) {
        return true;
    }
}

} // namespace brenvik
