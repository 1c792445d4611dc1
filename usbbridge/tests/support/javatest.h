#pragma once

#include "javaharness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

// Base of the tests that drive the library through a real JVM. They are
// skipped in the sanitizer builds; each ends by checking that the JVM exited
// cleanly and reported nothing.
class JavaTest : public testing::Test
{
protected:
    // A derived SetUp calls this first and returns when IsSkipped().
    void SetUp() override
    {
        if (!std::string(USBBRIDGE_SANITIZE).empty())
            GTEST_SKIP() << "a JVM cannot load a library built with sanitizers without their runtime preloaded";
    }
    void TearDown() override
    {
        if (!m_java)
            return;
        EXPECT_EQ(m_java->finish(), 0);
        EXPECT_EQ(jniComplaints(m_java->standardError()), "");
    }
    JavaHarness& startJava(const std::string& display = "")
    {
        m_java = std::make_unique<JavaHarness>(std::map<std::string, std::string>{{"DISPLAY", display}});
        return *m_java;
    }

    std::unique_ptr<JavaHarness> m_java;
};
