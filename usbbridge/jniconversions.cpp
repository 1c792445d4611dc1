/*
 * Copies texts and bytes across the JNI border in both directions, so that neither side keeps
 * pointers into the other's memory.
 */
#include "jniconversions.h"

#include <algorithm>

// One JDK's headers serve the i386 and the x86_64 build: Java's char, int
// and long keep their widths in both.
static_assert(sizeof(jchar) == 2 && sizeof(jint) == 4 && sizeof(jlong) == 8);

bool toNativeText(JNIEnv* env, jstring text, std::string& out)
{
    if (!text)
        return false;
    const char* bytes = env->GetStringUTFChars(text, nullptr);
    // Null here means that the JVM ran out of memory, with an exception pending.
    if (!bytes)
        return false;
    // The copy has to come before the release, which ends the life of the bytes.
    out = bytes;
    env->ReleaseStringUTFChars(text, bytes);
    return true;
}

bool toReportBytes(JNIEnv* env, jcharArray array, int size, std::vector<char>& out)
{
    if (!array)
        return false;
    out.assign(size_t(std::max(size, 0)), 0);
    const jsize count = std::min<jsize>(env->GetArrayLength(array), jsize(out.size()));
    if (count == 0)
        return true;
    std::vector<jchar> elements(static_cast<size_t>(count));
    env->GetCharArrayRegion(array, 0, count, elements.data());
    // The high byte is dropped: 0x0141 becomes 0x41.
    for (jsize i = 0; i < count; ++i)
        out[size_t(i)] = char(elements[size_t(i)] & 0xFF);
    return true;
}

jbyteArray toJavaBytes(JNIEnv* env, const char* data, int length)
{
    jbyteArray array = env->NewByteArray(length);
    if (array && length > 0)
        env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(data));
    return array;
}

jstring toJavaString(JNIEnv* env, const std::string& text)
{
    // The text ends at its first zero byte and has to be modified UTF-8.
    return env->NewStringUTF(text.c_str());
}
