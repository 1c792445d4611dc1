// When a store stamp counts as settled, and which differences make two
// stamps differ: crafted stamps of a file system with nanoseconds (a tick of
// at most 20 ms) and of one that keeps whole seconds.
#include "casename.h"
#include "store/storestamp.h"

#include <gtest/gtest.h>

#include <functional>

using Vellora::StoreStamp;

namespace {

// All times here are nanoseconds, as in the stamps themselves.
constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSecond = 1000 * kMs;
constexpr std::int64_t kWhole = 1700000000 * kSecond;  // a whole second
// Half a second and 123 ns past kWhole. The part below a second is not zero, which is what tells a
// fine time from a whole one in these cases.
constexpr std::int64_t kFine = kWhole + 500 * kMs + 123;

// An existing file whose other fields are fixed, so that the settle cases differ in their times
// alone.
StoreStamp stampAt(std::int64_t modifiedNs, std::int64_t changedNs)
{
    StoreStamp stamp;
    stamp.exists = true;
    stamp.device = 8;
    stamp.inode = 4242;
    stamp.size = 300;
    stamp.modifiedNs = modifiedNs;
    stamp.changedNs = changedNs;
    return stamp;
}

struct SettleCase
{
    const char* name;
    StoreStamp stamp;
    // The clock's time at the check, on the same scale as the stamp's two times.
    std::int64_t checkedAtNs;
    bool settled;
};

void PrintTo(const SettleCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoreStampSettled : public testing::TestWithParam<SettleCase>
{
};

TEST_P(StoreStampSettled, OnlyPastTheClockTick)
{
    const SettleCase& c = GetParam();
    EXPECT_EQ(c.stamp.settledAt(c.checkedAtNs), c.settled);
}

// The wait counts from the later of the two times and has to be exceeded, not just reached: kFine
// + 20 ms is not settled, one nanosecond more is. With both times on whole seconds the limit is
// two seconds instead. One fine time is enough for the short limit: kWhole with a change at kWhole
// + 7 is settled after one second, which is past 20 ms but short of two seconds. A missing file is
// settled even at time 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreStampSettled,
    testing::Values(SettleCase{"missing file", StoreStamp(), 0, true},
                    SettleCase{"fine times one tick later", stampAt(kFine, kFine), kFine + 20 * kMs, false},
                    SettleCase{"fine times past one tick", stampAt(kFine, kFine), kFine + 20 * kMs + 1, true},
                    // A copy that keeps times: an old modification, a new change.
                    SettleCase{"change time after the modification time", stampAt(kFine - 60 * kSecond, kFine),
                               kFine + 10 * kMs, false},
                    SettleCase{"modification time after the change time", stampAt(kFine, kFine - 60 * kSecond),
                               kFine + 10 * kMs, false},
                    SettleCase{"old copy with its change past one tick", stampAt(kFine - 60 * kSecond, kFine),
                               kFine + 21 * kMs, true},
                    SettleCase{"whole seconds one second later", stampAt(kWhole, kWhole), kWhole + kSecond, false},
                    SettleCase{"whole seconds two seconds later", stampAt(kWhole, kWhole), kWhole + 2 * kSecond, false},
                    SettleCase{"whole seconds past two seconds", stampAt(kWhole, kWhole), kWhole + 2 * kSecond + 1,
                               true},
                    SettleCase{"whole modification second with a fine change time", stampAt(kWhole, kWhole + 7),
                               kWhole + kSecond, true}),
    CaseNameOf());

struct DifferenceCase
{
    const char* name;
    // Works on a copy of the stamp that it is then compared with.
    std::function<void(StoreStamp&)> change;
    bool same;
};

void PrintTo(const DifferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoreStampSame : public testing::TestWithParam<DifferenceCase>
{
};

TEST_P(StoreStampSame, OnlyWithEveryFieldEqual)
{
    const DifferenceCase& c = GetParam();
    const StoreStamp before = stampAt(kFine, kFine);
    StoreStamp after = before;
    c.change(after);
    // Compared both ways round, so that a field checked on one side only would show.
    EXPECT_EQ(after.sameAs(before), c.same);
    EXPECT_EQ(before.sameAs(after), c.same);
}

// Except for "gone", which puts in the default stamp of a missing file, each differing row changes
// a single field. A comparison that leaves out one of those fields fails exactly the row named
// after it.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreStampSame,
    testing::Values(DifferenceCase{"unchanged", [](StoreStamp&) {}, true},
                    DifferenceCase{"gone", [](StoreStamp& s) { s = StoreStamp(); }, false},
                    DifferenceCase{"other device", [](StoreStamp& s) { ++s.device; }, false},
                    DifferenceCase{"other inode", [](StoreStamp& s) { ++s.inode; }, false},
                    DifferenceCase{"other size", [](StoreStamp& s) { ++s.size; }, false},
                    DifferenceCase{"other modification time", [](StoreStamp& s) { ++s.modifiedNs; }, false},
                    // A rewrite that put the old modification time back.
                    DifferenceCase{"other change time only", [](StoreStamp& s) { s.changedNs += kSecond; }, false}),
    CaseNameOf());

}  // namespace
