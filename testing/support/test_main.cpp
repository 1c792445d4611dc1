#include "isolatedenvironment.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <sched.h>

#include <memory>

namespace {

// Each case gets a home of its own, as it has when CTest runs it alone, so
// that what one case stored or left there cannot reach the next when the
// whole program runs, repeated or shuffled.
class HomePerTest : public testing::EmptyTestEventListener
{
public:
    explicit HomePerTest(const IsolatedEnvironment& processHome) : m_processHome(processHome) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        m_testHome = std::make_unique<IsolatedEnvironment>();
        use(*m_testHome);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        use(m_processHome);
        m_testHome.reset();
    }

private:
    // The settings library reads where the user's settings go only once per
    // process: it is told anew with the variables.
    static void use(const IsolatedEnvironment& home)
    {
        home.apply();
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, home.configHome());
    }

    const IsolatedEnvironment& m_processHome;
    std::unique_ptr<IsolatedEnvironment> m_testHome;
};

}  // namespace

// Every test process gets its own home and an offscreen Qt application, so that
// nothing a test does reaches the real user's files or display.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    // System V memory is keyed by file inodes, which may meet across test
    // processes: where root may, each process gets System V IPC of its own.
    ::unshare(CLONE_NEWIPC);
    IsolatedEnvironment environment;
    environment.apply();
    QApplication application(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new HomePerTest(environment));
    return RUN_ALL_TESTS();
}
