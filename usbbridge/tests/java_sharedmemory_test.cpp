// Shared-memory segments through the Java methods, shared with a plain
// shmat() reader (this test). Runs in a private IPC namespace.
#include "isolatedhome.h"
#include "javatest.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Drives the shared-memory methods by sending text commands to a JVM and comparing the replies,
// while the test process looks at the same segments through System V calls and /proc. main enters
// a private IPC namespace before the tests run, and SetUp skips them if that failed; otherwise it
// starts a JVM and subscribes, which the log checks rely on. A handle travels as the string
// shmConnect returned, with "-1" for failure.
constexpr key_t kKey = 0x5EB1;
bool g_privateIpc = false;

class SharedMemoryTest : public JavaTest
{
protected:
    void SetUp() override
    {
        JavaTest::SetUp();
        // A skip or return in the base SetUp leaves only that function, so the state is asked
        // again here before a JVM is started.
        if (IsSkipped())
            return;
        if (!g_privateIpc)
            GTEST_SKIP() << "no private IPC namespace (it needs root)";
        ASSERT_EQ(startJava().call("subscribe"), "ok");  // log lines on standard error
    }

    // Segments of key 0 in this namespace.
    static int privateSegments()
    {
        std::ifstream list("/proc/sysvipc/shm");
        std::string line;
        // The first line holds the column titles, not a segment.
        std::getline(list, line);
        int count = 0;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            // The key is the first column. A blank line leaves it at -1, so it is not counted as
            // key 0.
            long key = -1;
            fields >> key;
            count += key == 0;
        }
        return count;
    }
};

TEST_F(SharedMemoryTest, TwoHandlesAndAPeerShareTheBytes)
{
    JavaHarness& java = *m_java;
    const std::string first = java.call("shmConnect " + std::to_string(kKey) + " 4096");
    const std::string second = java.call("shmConnect " + std::to_string(kKey) + " 4096");
    ASSERT_NE(first, "-1");
    ASSERT_NE(second, "-1");
    ASSERT_NE(first, second);
    EXPECT_EQ(java.call("shmCapacity " + first), "true 4096");
    ASSERT_EQ(java.call("shmPut " + first + " 0 hello"), "ok");
    EXPECT_EQ(java.call("shmGet " + second + " 0 5"), "hello");

    // Size 0 and no IPC_CREAT make this a pure lookup: it succeeds only if the Java side has
    // already created the segment under this key.
    const int id = shmget(kKey, 0, 0);
    ASSERT_GE(id, 0);
    shmid_ds info{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(info.shm_segsz, 4096u);
    char* peer = static_cast<char*>(shmat(id, nullptr, 0));
    ASSERT_NE(peer, reinterpret_cast<char*>(-1));
    EXPECT_EQ(std::string(peer, 5), "hello");
    std::memcpy(peer + 100, "world", 5);
    EXPECT_EQ(java.call("shmGet " + first + " 100 5"), "world");

    // A smaller view of the same segment; a larger one cannot be had.
    const std::string smaller = java.call("shmConnect " + std::to_string(kKey) + " 1024");
    ASSERT_NE(smaller, "-1");
    EXPECT_EQ(java.call("shmCapacity " + smaller), "true 1024");
    EXPECT_EQ(java.call("shmGet " + smaller + " 100 5"), "world");
    // The segment was created with 4096 bytes, and the kernel refuses a lookup that asks for more
    // than the segment has.
    EXPECT_EQ(java.call("shmConnect " + std::to_string(kKey) + " 8192"), "-1");

    // Release: 1, then 0; the segment and its bytes stay for a new connection.
    EXPECT_EQ(java.call("shmRelease " + first), "1");
    EXPECT_EQ(java.call("shmRelease " + first), "0");
    EXPECT_EQ(java.call("shmCapacity " + first), "<null>");
    EXPECT_EQ(java.call("shmRelease " + second), "1");
    EXPECT_EQ(java.call("shmRelease " + smaller), "1");
    const std::string again = java.call("shmConnect " + std::to_string(kKey) + " 4096");
    EXPECT_EQ(java.call("shmGet " + again + " 0 5"), "hello");
    EXPECT_EQ(java.call("shmRelease " + again), "1");
    shmdt(peer);
    // A keyed segment outlives its attachments, so it is removed explicitly. Every handle and the
    // peer are detached by now, and the kernel can free it at once.
    shmctl(id, IPC_RMID, nullptr);

    EXPECT_TRUE(java.waitForLog("SHAREDMEMORY: shmget was successful for key (" + std::to_string(kKey)
                                + ").  Shared Memory ID Created (" + std::to_string(id) + ")"));
    EXPECT_TRUE(java.waitForLog("SHAREDMEMORY: shmdt returned (0)"));
    // The expected line shows the handle's low 32 bits as a signed number: 4294967301 would appear
    // as 5, and 2147483648 as -2147483648.
    EXPECT_TRUE(java.waitForLog("SHAREDMEMORY: releaseSharedMemory() called for Shared Memory Instance ("
                                + std::to_string(int(int32_t(uint32_t(std::stoll(first))))) + ")"));
}

TEST_F(SharedMemoryTest, FailuresGiveTheirValues)
{
    JavaHarness& java = *m_java;
    EXPECT_EQ(java.call("shmConnect 77 -1"), "-1");
    EXPECT_EQ(java.call("shmCapacity 0"), "<null>");
    EXPECT_EQ(java.call("shmCapacity 1234"), "<null>");
    EXPECT_EQ(java.call("shmRelease 0"), "0");
    // -1 is also what a failed shmConnect returns, so releasing a failed handle must be harmless:
    // the call is logged, but no instance is found.
    EXPECT_EQ(java.call("shmRelease -1"), "0");
    EXPECT_TRUE(java.waitForLog("SHAREDMEMORY: releaseSharedMemory() called for Shared Memory Instance (-1)"));
    EXPECT_FALSE(java.logged("SHAREDMEMORY: Shared Memory Instance (-1) found."));
}

TEST_F(SharedMemoryTest, PrivateSegmentGoesWithItsLastAttachment)
{
    JavaHarness& java = *m_java;
    // Key 0 is IPC_PRIVATE, which makes a new segment each time and cannot be looked up by key.
    // The test therefore compares counts before and after.
    const int before = privateSegments();
    const std::string handle = java.call("shmConnect 0 512");
    ASSERT_NE(handle, "-1");
    ASSERT_EQ(java.call("shmPut " + handle + " 0 abc"), "ok");
    EXPECT_EQ(java.call("shmGet " + handle + " 0 3"), "abc");
    EXPECT_EQ(java.call("shmRelease " + handle), "1");
    EXPECT_EQ(privateSegments(), before);
}

}  // namespace

// Runs in a private IPC namespace, which the JVMs it starts share, so that
// segments of fixed keys meet nobody else's.
int main(int argc, char** argv)
{
    // unshare moves only the calling thread, and later threads and child processes inherit its
    // namespace, so it comes before anything is started.
    g_privateIpc = unshare(CLONE_NEWIPC) == 0;
    const std::string home = isolateHome();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    removeIsolatedHome(home);
    return result;
}
