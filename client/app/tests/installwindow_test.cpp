// The download progress bar that both install windows share.
#include "installwindow.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// A reply may announce a smaller total (or none, -1) after a larger one: the
// bar keeps its range and value instead of jumping back.
TEST(InstallWindowProgress, ATotalBelowTheBarsOwnLeavesTheBar)
{
    const struct
    {
        const char* name;
        qint64 received;
        qint64 total;
        int maximum;
        int value;
        qint64 barTotal;
    } steps[] = {
        {"a first total", 250, 1000, 1000, 250, 1000},  {"an unknown total", 300, -1, 1000, 250, 1000},
        {"a smaller total", 900, 999, 1000, 250, 1000}, {"the same total", 500, 1000, 1000, 500, 1000},
        {"a larger total", 600, 4000, 4000, 600, 4000},
    };
    QProgressBar bar;
    qint64 barTotal = 100;
    for (const auto& step : steps) {
        InstallWindow::showProgress(&bar, barTotal, step.received, step.total);
        EXPECT_EQ(bar.maximum(), step.maximum) << step.name;
        EXPECT_EQ(bar.value(), step.value) << step.name;
        EXPECT_EQ(barTotal, step.barTotal) << step.name;
    }
}

}  // namespace
