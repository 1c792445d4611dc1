// The frame table: which ids are frames, and of which family.
#include "frameids.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

// Ids are plain int, so a row can hold values that do not fit in 16 bits.
struct FrameIdCase
{
    const char* name;
    int vid;
    int pid;
    uint32_t family;  // 0: no frame
};

class FrameIdTable : public testing::TestWithParam<FrameIdCase>
{
};

// Both functions are checked against the one family column, so they can't disagree on what a frame
// is.
TEST_P(FrameIdTable, AcceptsTheProductRangesOfTheVendorWithTheirFamily)
{
    const FrameIdCase& c = GetParam();
    EXPECT_EQ(isTessaroFrame(c.vid, c.pid), c.family != 0);
    EXPECT_EQ(frameFamily(c.vid, c.pid), c.family);
}

// Each range is tried at its first and last product and just outside. The rows beyond 16 bits
// guard against cutting the ids: 0x11FF7 would become 0x1FF7 and 0x10001 would become 0x0001, and
// both would then pass as family 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameIdTable,
    testing::Values(FrameIdCase{"first family 1 product", 0x1FF7, 0x0000, 1},
                    FrameIdCase{"last family 1 product", 0x1FF7, 0x004F, 1},
                    FrameIdCase{"after family 1", 0x1FF7, 0x0050, 0}, FrameIdCase{"below family 2", 0x1FF7, 0x00FF, 0},
                    FrameIdCase{"first family 2 product", 0x1FF7, 0x0100, 2},
                    FrameIdCase{"last family 2 product", 0x1FF7, 0x01FF, 2},
                    FrameIdCase{"after family 2", 0x1FF7, 0x0200, 0}, FrameIdCase{"highest product", 0x1FF7, 0xFFFF, 0},
                    FrameIdCase{"vendor below", 0x1FF6, 0x0001, 0}, FrameIdCase{"vendor above", 0x1FF8, 0x0101, 0},
                    FrameIdCase{"vendor beyond 16 bits", 0x11FF7, 0x0001, 0},
                    FrameIdCase{"product beyond 16 bits", 0x1FF7, 0x10001, 0},
                    FrameIdCase{"negative product", 0x1FF7, -1, 0}, FrameIdCase{"zero ids", 0, 0, 0}),
    CaseNameOf());

}  // namespace
