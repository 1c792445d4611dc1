#pragma once

#include <jni.h>

#include <string>
#include <vector>

// The modified UTF-8 bytes of a Java string; false for a null string.
bool toNativeText(JNIEnv* env, jstring text, std::string& out);

// A zeroed buffer of `size` bytes holding the low byte of each of the first
// elements of `array` (as many as fit); false for a null array.
bool toReportBytes(JNIEnv* env, jcharArray array, int size, std::vector<char>& out);

jbyteArray toJavaBytes(JNIEnv* env, const char* data, int length);
jstring toJavaString(JNIEnv* env, const std::string& text);
