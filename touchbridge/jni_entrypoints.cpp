// The native methods of tavisto.dm.connections.touchpanel.NativeTouchPanel.
// Each converts values and calls one method of the bridge. The second
// argument (class or object) is never used, so Java may declare the methods
// static or not.

#include "NativeTouchPanel.h"
#include "javatext.h"
#include "jvmcalls.h"

#include <jni.h>

#include <memory>

// Builds the name by which the virtual machine finds a native method. It contains the Java
// package, class and method, so renaming one of them in Java needs the same change here.
#define TOUCHPANEL_METHOD(name) JNIEXPORT JNICALL Java_tavisto_dm_connections_touchpanel_NativeTouchPanel_##name

namespace {

jstring javaString(JNIEnv* env, const std::string& bytes)
{
    const std::u16string text = javaTextFromBytes(bytes);
    // NewString takes UTF-16 with a length, so zero characters and surrogate pairs pass through;
    // NewStringUTF would expect Java's modified UTF-8 instead.
    return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
}

}  // namespace

extern "C" {

void TOUCHPANEL_METHOD(subscribeNativeTouch)(JNIEnv* env, jobject)
{
    JavaVM* vm = nullptr;
    // A JNIEnv is valid only on its own thread, while the kit's threads make the later calls; they
    // need the JavaVM to get their own.
    env->GetJavaVM(&vm);
    NativeTouchPanel::Subscribe(std::make_unique<JvmCalls>(vm));
}

jint TOUCHPANEL_METHOD(unsubscribeNativeTouch)(JNIEnv*, jobject)
{
    return NativeTouchPanel::Unsubscribe();
}

jstring TOUCHPANEL_METHOD(getProductModel)(JNIEnv* env, jobject)
{
    return javaString(env, NativeTouchPanel::ProductModel());
}

jstring TOUCHPANEL_METHOD(getURL)(JNIEnv* env, jobject)
{
    return javaString(env, NativeTouchPanel::URL());
}

jbyteArray TOUCHPANEL_METHOD(getUniqueId)(JNIEnv* env, jobject)
{
    const std::optional<NativeTouchPanel::UniqueId> id = NativeTouchPanel::UniqueID();
    // Java gets null without a frame, but an array of zeros for a frame that did not give its id.
    if (!id)
        return nullptr;
    const jbyteArray bytes = env->NewByteArray(static_cast<jsize>(id->size()));
    // When the allocation fails, an OutOfMemoryError is pending and null is returned, so Java sees
    // the exception.
    if (bytes)
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(id->size()), reinterpret_cast<const jbyte*>(id->data()));
    return bytes;
}

jint TOUCHPANEL_METHOD(getMaxX)(JNIEnv*, jobject)
{
    // A constant, given with or without a frame.
    return NativeTouchPanel::kMaxCoordinate;
}

jint TOUCHPANEL_METHOD(getMaxY)(JNIEnv*, jobject)
{
    return NativeTouchPanel::kMaxCoordinate;
}

jint TOUCHPANEL_METHOD(getVid)(JNIEnv*, jobject)
{
    return NativeTouchPanel::Vid();
}

jint TOUCHPANEL_METHOD(getPid)(JNIEnv*, jobject)
{
    return NativeTouchPanel::Pid();
}

jint TOUCHPANEL_METHOD(getTouchMode)(JNIEnv*, jobject)
{
    return NativeTouchPanel::TouchMode();
}

jint TOUCHPANEL_METHOD(activateAbsoluteMode)(JNIEnv*, jobject)
{
    return NativeTouchPanel::ActivateAbsoluteMode();
}

jint TOUCHPANEL_METHOD(activateMouseMode)(JNIEnv*, jobject)
{
    return NativeTouchPanel::ActivateMouseMode();
}

}  // extern "C"
