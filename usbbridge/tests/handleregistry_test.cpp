/*
 * Checks how a 64-bit handle held by Java is matched to a native address, and that a registry
 * finds an object only while it is registered. The matching tests pass tables to one shared check;
 * since the address type is a template parameter, both widths are tested on whatever machine
 * builds them. The last test takes its handles from toHandle and so runs at the build's own
 * pointer width.
 */
#include "handleregistry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

template <typename Address>
struct HandleCase
{
    const char* name;
    // Unsigned so that literals with the top bit set fit; the check casts it to int64_t, the width
    // of a Java long.
    uint64_t handle;
    Address address;
    bool names;
};

template <typename Address, size_t count>
void expectHandleNames(const HandleCase<Address> (&cases)[count])
{
    for (const HandleCase<Address>& each : cases)
        EXPECT_EQ(handleNames(int64_t(each.handle), each.address), each.names) << each.name;
}

// On i386 only the low 32 bits count: Java may hold an address whose top bit
// is set sign-extended or zero-extended.
TEST(HandleNames, LowThirtyTwoBitsOnI386)
{
    const HandleCase<uint32_t> cases[] = {
        {"sign-extended, top bit set", 0xFFFFFFFF80001000, 0x80001000, true},
        {"zero-extended, top bit set", 0x0000000080001000, 0x80001000, true},
        {"top bit clear", 0x0000000000401000, 0x00401000, true},
        {"top bit clear, high bits set", 0xFFFFFFFF00401000, 0x00401000, true},
        {"other high bits", 0x1234567880001000, 0x80001000, true},
        {"low bits differ", 0xFFFFFFFF80002000, 0x80001000, false},
        {"low bits differ, zero-extended", 0x0000000080002000, 0x80001000, false},
        {"no object made (-1)", 0xFFFFFFFFFFFFFFFF, 0x80001000, false},
    };
    expectHandleNames(cases);
}

// With 64-bit addresses every bit counts.
TEST(HandleNames, AllBitsWithSixtyFourBitAddresses)
{
    const HandleCase<uint64_t> cases[] = {
        {"same address", 0x00007F0012345678, 0x00007F0012345678, true},
        {"only the low 32 bits equal", 0x0000000012345678, 0x00007F0012345678, false},
        {"sign-extended low 32 bits", 0xFFFFFFFF92345678, 0x00007F0092345678, false},
        {"high bits differ", 0x00017F0012345678, 0x00007F0012345678, false},
    };
    expectHandleNames(cases);
}

// What the registry hands Java is found again, whatever the address width.
TEST(HandleRegistry, FindsTheHandleItMade)
{
    HandleRegistry<int> registry;
    int first = 0;
    int second = 0;
    registry.add(&first);
    registry.add(&second);
    EXPECT_EQ(registry.find(HandleRegistry<int>::toHandle(&second)), &second);
    // Removal takes out just this one address: the handle that found it a moment ago now gives
    // null, while first stays registered.
    registry.remove(&second);
    EXPECT_EQ(registry.find(HandleRegistry<int>::toHandle(&second)), nullptr);
    EXPECT_EQ(registry.find(HandleRegistry<int>::toHandle(&first)), &first);
}

}  // namespace
