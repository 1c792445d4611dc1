/*
 * Runs one thread that sleeps in poll on the wakeup and the udev monitor and calls the stored
 * callback for each event the filter accepts. start() prepares callback, flag and wakeup while no
 * thread runs, then passes the monitor to the thread, which releases it on its way out. stop()
 * joins, after which start() may be called again.
 */
#include "hotplugwatcher.h"

#include "hotplugfilter.h"
#include "usblog.h"

#include <libudev.h>
#include <poll.h>
#include <syslog.h>

namespace {

const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

}  // namespace

HotPlugWatcher::~HotPlugWatcher()
{
    stop();
}

void HotPlugWatcher::start(udev* context, std::function<void()> onEventOfInterest)
{
    if (m_thread.joinable())
        return;
    m_onEvent = std::move(onEventOfInterest);
    m_stopping = false;
    m_wakeup.reset();
    // The monitor receives before start() returns, so that no event right
    // after a subscription is missed.
    udev_monitor* mon = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (mon) {
        udev_monitor_filter_add_match_subsystem_devtype(mon, "usb", nullptr);
        udev_monitor_enable_receiving(mon);
    }
    m_thread = std::thread(&HotPlugWatcher::run, this, mon);
}

void HotPlugWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    // The flag goes up before the signal, so that the woken thread finds it set.
    m_stopping = true;
    m_wakeup.signal();
    m_thread.join();
}

void HotPlugWatcher::run(udev_monitor* mon)
{
    // poll ignores a negative descriptor, so without a monitor only the wakeup counts.
    pollfd fds[2] = {{m_wakeup.fd(), POLLIN, 0}, {mon ? udev_monitor_get_fd(mon) : -1, POLLIN, 0}};
    while (!m_stopping) {
        // Without a valid wakeup the wait is timed, so that the stop flag is still looked at.
        if (poll(fds, 2, m_wakeup.isValid() ? -1 : kPollWithoutWakeupMs) < 0)
            continue;
        while (!m_stopping && mon) {
            udev_device* dev = udev_monitor_receive_device(mon);
            if (!dev)
                break;
            const uint16_t vendorId = parseVendorAttribute(udev_device_get_sysattr_value(dev, "idVendor"));
            const char* deviceType = udev_device_get_devtype(dev);
            const char* action = udev_device_get_action(dev);
            usblog::line(LOG_INFO, usblog::kEventSeen);
            usblog::line(LOG_INFO, usblog::kEventVendor, long(vendorId));
            usblog::line(LOG_INFO, usblog::kEventNode, orNull(udev_device_get_devnode(dev)));
            usblog::line(LOG_INFO, usblog::kEventSubsystem, orNull(udev_device_get_subsystem(dev)));
            usblog::line(LOG_INFO, usblog::kEventDeviceType, orNull(deviceType));
            usblog::line(LOG_INFO, usblog::kEventAction, orNull(action));
            // The texts belong to dev, so they are judged before it is released.
            const bool interesting = isHotPlugEventOfInterest(deviceType, action, vendorId);
            udev_device_unref(dev);
            if (interesting)
                m_onEvent();
        }
    }
    if (mon)
        udev_monitor_unref(mon);
}
