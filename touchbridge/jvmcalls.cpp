/*
 * Calls static Java methods by name from whatever thread the kit uses. withStaticMethod does the
 * preparation and the cleanup around a lambda that makes the actual call; the two public methods
 * supply only names, signature and lambda. Class and method are looked up anew for each call, so
 * no Java references are kept between calls.
 */
#include "jvmcalls.h"

#include "bridgelog.h"

#include <syslog.h>

namespace {

constexpr char kDiscoveryClass[] = "tavisto/dm/DeviceDiscoveryService";
constexpr char kHotPlugMethod[] = "handleAPIHotPlugEvent";
constexpr char kHotPlugSignature[] = "()V";
constexpr char kDeviceIOClass[] = "tavisto/dm/connections/TouchPanelDeviceIO";
constexpr char kDrawDataMethod[] = "drawData";
// Four ints and no result; if the Java declaration differs, the lookup fails and the call is
// skipped.
constexpr char kDrawDataSignature[] = "(IIII)V";

}  // namespace

template <typename Call>
void JvmCalls::withStaticMethod(const char* className, const char* name, const char* signature, Call call)
{
    // Read once, so that a disconnect() during the call cannot turn the pointer null before the
    // thread is detached.
    JavaVM* vm = m_pJvm;
    if (!vm)
        return;
    JNIEnv* env = nullptr;
    bool attachedHere = false;
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (state == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
            return;
        // Only a thread attached here is detached below; one that was attached before must stay so
        // for its owner.
        attachedHere = true;
    } else if (state != JNI_OK) {
        return;
    }
    const jclass type = env->FindClass(className);
    if (type && !env->ExceptionCheck()) {
        const jmethodID method = env->GetStaticMethodID(type, name, signature);
        if (method && !env->ExceptionCheck())
            call(env, type, method);
    }
    // A pending exception would otherwise surface in the next JNI call or in the Java code that
    // this thread returns to.
    if (env->ExceptionCheck())
        env->ExceptionClear();
    // On a thread that stays attached, local references would pile up until it returns to Java.
    if (type)
        env->DeleteLocalRef(type);
    if (attachedHere)
        vm->DetachCurrentThread();
}

void JvmCalls::hotPlugEvent()
{
    withStaticMethod(kDiscoveryClass, kHotPlugMethod, kHotPlugSignature,
                     [](JNIEnv* env, jclass type, jmethodID method) { env->CallStaticVoidMethod(type, method); });
}

void JvmCalls::drawData(int dataPoint, int state, int x, int y)
{
    withStaticMethod(kDeviceIOClass, kDrawDataMethod, kDrawDataSignature,
                     [&](JNIEnv* env, jclass type, jmethodID method) {
                         // Logged only once class and method are found, unlike the kPoint line,
                         // which is written for points that never reach Java.
                         bridgelog::line(LOG_INFO, bridgelog::kCallDrawData, dataPoint, state, x, y);
                         env->CallStaticVoidMethod(type, method, static_cast<jint>(dataPoint), static_cast<jint>(state),
                                                   static_cast<jint>(x), static_cast<jint>(y));
                     });
}
