// The process keeps one settings object on the store (StoreCopy), bound to
// the store's path when it was made; each case has a home and settings path
// of its own (testing/support/test_main.cpp). Without this, a case would read
// and write the store of the first case that opened it, whose home is gone.
#include "store/storecopy.h"

#include <gtest/gtest.h>

namespace {

class StorePerCase : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override { Vellora::StoreCopy::forget(); }
};

// Appended as the program starts, the way a global test environment is added.
[[maybe_unused]] const bool registered = (testing::UnitTest::GetInstance()->listeners().Append(new StorePerCase), true);

}  // namespace
