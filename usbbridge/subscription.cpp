/*
 * Connects the native watchers to static Java methods. A non-null g_pjavaVM marks a standing
 * subscription, and the mutex keeps subscribing and unsubscribing apart. Events arrive on the
 * watchers' threads, which attach to the VM just for the call. The screen thread outlives an
 * unsubscription, and its callback then returns early because the VM is null.
 */
#include "subscription.h"

#include "hotplugwatcher.h"
#include "screenwatcher.h"
#include "usblog.h"
#include "usbsession.h"

#include <libudev.h>
#include <syslog.h>

#include <atomic>
#include <mutex>

namespace {

const char* const kDiscoveryServiceClass = "tavisto/dm/DeviceDiscoveryService";

std::mutex g_subscriptionMutex;
// Atomic because the callbacks read it without taking the mutex.
std::atomic<JavaVM*> g_pjavaVM{nullptr};
// Written only while the hot-plug thread is not running.
jclass g_javaClass = nullptr;
jmethodID g_javaMethod = nullptr;
udev* g_udev = nullptr;

HotPlugWatcher& hotPlugWatcher()
{
    static HotPlugWatcher watcher;
    return watcher;
}

ScreenWatcher& screenWatcher()
{
    static ScreenWatcher watcher;
    return watcher;
}

// A pending exception would make most further JNI calls on the thread invalid.
void clearPendingException(JNIEnv* env)
{
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

// The caller detaches the thread again; the name is what Java shows for it meanwhile.
JNIEnv* attach(JavaVM* vm, const char* threadName)
{
    JNIEnv* env = nullptr;
    JavaVMAttachArgs arguments{JNI_VERSION_1_6, const_cast<char*>(threadName), nullptr};
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &arguments) != JNI_OK)
        return nullptr;
    return env;
}

// Runs on the hot-plug thread for each event of interest.
void sendHotPlugEvent()
{
    JavaVM* vm = g_pjavaVM.load();
    if (!vm)
        return;
    JNIEnv* env = attach(vm, "libUsbBridge hot-plug");
    usblog::line(LOG_INFO, usblog::kHotPlugAttached, long(env));
    if (env && g_javaClass && g_javaMethod) {
        env->CallStaticVoidMethod(g_javaClass, g_javaMethod);
        clearPendingException(env);
    }
    vm->DetachCurrentThread();
    usblog::line(LOG_INFO, usblog::kHotPlugDetached, long(env));
}

// Runs on the subscribing Java thread. The global reference keeps the class and its method ID
// valid on the hot-plug thread. If the lookup fails, a null is left behind and sendHotPlugEvent
// skips the call.
void findHotPlugCallback(JNIEnv* env)
{
    jclass found = env->FindClass(kDiscoveryServiceClass);
    if (!found) {
        clearPendingException(env);
        return;
    }
    g_javaClass = static_cast<jclass>(env->NewGlobalRef(found));
    env->DeleteLocalRef(found);
    g_javaMethod = env->GetStaticMethodID(g_javaClass, "handleUSBHotPlugEvent", "()V");
    if (!g_javaMethod)
        clearPendingException(env);
}

}  // namespace

void subscribeUSBChangeEvents(JNIEnv* env)
{
    std::lock_guard<std::mutex> lock(g_subscriptionMutex);
    if (g_pjavaVM.load())
        return;
    openlog(usblog::kIdent, LOG_PID | LOG_PERROR, 0);
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    g_pjavaVM = vm;
    findHotPlugCallback(env);
    usblog::line(LOG_INFO, usblog::kSubscribedVm, long(vm));
    usblog::line(LOG_INFO, usblog::kSubscribedEnv, long(env));
    usblog::line(LOG_INFO, usblog::kSubscribedClass, long(g_javaClass));
    usblog::line(LOG_INFO, usblog::kSubscribedMethod, long(g_javaMethod));

    g_udev = udev_new();
    if (!g_udev)
        usblog::line(LOG_INFO, usblog::kNoUdev);
    hotPlugWatcher().start(g_udev, sendHotPlugEvent);
    // On a later subscription this does nothing, as the screen watcher still holds its first
    // thread.
    screenWatcher().startOnce(resize_cb);
    UsbSession::start();
}

void unsubscribeUSBChangeEvents(JNIEnv* env)
{
    usblog::line(LOG_INFO, usblog::kUnsubscribing);
    std::lock_guard<std::mutex> lock(g_subscriptionMutex);
    if (!g_pjavaVM.load())
        return;
    g_pjavaVM = nullptr;
    // The join precedes the clean-up because the thread uses the class reference and the method
    // ID.
    hotPlugWatcher().stop();
    if (g_javaClass)
        env->DeleteGlobalRef(g_javaClass);
    g_javaClass = nullptr;
    g_javaMethod = nullptr;
    if (g_udev)
        udev_unref(g_udev);
    g_udev = nullptr;
    closelog();
    UsbSession::stop();
}

void resize_cb(int width, int height)
{
    usblog::line(LOG_INFO, usblog::kResizeCalled);
    usblog::line(LOG_INFO, usblog::kResizeWidth, long(width));
    usblog::line(LOG_INFO, usblog::kResizeHeight, long(height));
    JavaVM* vm = g_pjavaVM.load();
    if (!vm)
        return;
    if (JNIEnv* env = attach(vm, "libUsbBridge screen-size")) {
        // Looked up anew for each call, since unsubscribing may release g_javaClass while this
        // thread runs.
        jclass service = env->FindClass(kDiscoveryServiceClass);
        jmethodID method = service ? env->GetStaticMethodID(service, "handleDisplayChangedEvent", "()V") : nullptr;
        if (method)
            env->CallStaticVoidMethod(service, method);
        // Covers a failed lookup as well as an exception thrown by the Java method.
        clearPendingException(env);
        if (service)
            env->DeleteLocalRef(service);
    }
    vm->DetachCurrentThread();
    usblog::line(LOG_INFO, usblog::kResizeDetached);
}
