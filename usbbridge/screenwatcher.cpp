#include "screenwatcher.h"

#include "usblog.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <syslog.h>

#include <csetjmp>

namespace {

constexpr long kRootEventMask = StructureNotifyMask | ExposureMask;
constexpr int kPauseAfterEventMs = 100;

// When the X server goes, Xlib's default handlers end the whole process.
// For the display of this thread the I/O error handler returns, and the exit
// handler jumps back to the thread's loop, which then ends; only Xlib's C
// frames lie between. Other displays keep the handler they had.
std::atomic<Display*> g_watchedDisplay{nullptr};
XIOErrorHandler g_previousIoErrorHandler = nullptr;

int onIoError(Display* display)
{
    if (display == g_watchedDisplay.load() || !g_previousIoErrorHandler)
        return 0;
    return g_previousIoErrorHandler(display);
}

void leaveLostDisplay(Display*, void* loopStart)
{
    std::longjmp(*static_cast<std::jmp_buf*>(loopStart), 1);
}

}  // namespace

ScreenWatcher::~ScreenWatcher()
{
    stop();
}

void ScreenWatcher::startOnce(SizeCallback onSizeChanged)
{
    if (m_thread.joinable())
        return;
    m_onSizeChanged = std::move(onSizeChanged);
    m_thread = std::thread(&ScreenWatcher::run, this);
}

void ScreenWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_wakeup.signal();
    m_thread.join();
}

void ScreenWatcher::run()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        usblog::line(LOG_INFO, usblog::kNoDisplay);
        return;
    }
    std::jmp_buf loopStart;
    if (setjmp(loopStart) != 0) {
        // The connection is gone; closing it would talk to the server.
        g_watchedDisplay = nullptr;
        return;
    }
    g_watchedDisplay = display;
    g_previousIoErrorHandler = XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(display, leaveLostDisplay, &loopStart);

    const Window root = RootWindow(display, DefaultScreen(display));
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    int width = attributes.width;
    int height = attributes.height;
    XSelectInput(display, root, kRootEventMask);
    XMapWindow(display, root);
    XFlush(display);

    pollfd fds[2] = {{m_wakeup.fd(), POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    while (!m_stopping) {
        if (XPending(display) == 0) {
            poll(fds, 2, m_wakeup.isValid() ? -1 : kPollWithoutWakeupMs);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify && (event.xconfigure.width != width || event.xconfigure.height != height)) {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
            m_onSizeChanged(width, height);
            usblog::line(LOG_INFO, usblog::kNewScreenSize, width, height);
        }
        m_wakeup.waitFor(kPauseAfterEventMs);
    }
    g_watchedDisplay = nullptr;
    XCloseDisplay(display);
}
