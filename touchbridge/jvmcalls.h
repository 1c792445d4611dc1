#pragma once

// The bridge's calls into the Java virtual machine. Each call attaches the
// calling thread when it is not attached yet, finds the class and the static
// method by name, calls it, clears any Java exception (a missing class or
// method, or one the method threw, is skipped silently) and detaches the
// thread again when this call attached it.

#include "javacalls.h"

#include <jni.h>

#include <atomic>

class JvmCalls : public JavaCalls
{
public:
    explicit JvmCalls(JavaVM* vm) : m_pJvm(vm) {}

    void hotPlugEvent() override;
    void drawData(int dataPoint, int state, int x, int y) override;
    void disconnect() override { m_pJvm = nullptr; }

private:
    template <typename Call>
    void withStaticMethod(const char* className, const char* name, const char* signature, Call call);

    std::atomic<JavaVM*> m_pJvm;
};
