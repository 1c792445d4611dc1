/*
 * Checks the verdict on a file's owner and mode from plain numbers, without creating files. An
 * empty reason means accepted, which includes files owned by root. A foreign owner is named before
 * loose write bits: 1001 with 0666 gives the owner's reason.
 */
#include "run/trustedfile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using Vellora::untrustedFileReason;

namespace {

constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;

TEST(TrustedFile, OwnerAndWritersDecide)
{
    const struct
    {
        uid_t owner;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {kUser, 0600, ""},
        {kUser, 0644, ""},
        {kUser, 0755, ""},
        {0, 0644, ""},
        {kUser, 0664, "writable by group or others"},
        {kUser, 0646, "writable by group or others"},
        {0, 0666, "writable by group or others"},
        {kOther, 0600, "owned by another user"},
        {kOther, 0666, "owned by another user"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(untrustedFileReason(c.owner, S_IFREG | c.mode, kUser), QString::fromLatin1(c.reason))
            << c.owner << " " << std::oct << c.mode;
    }
}

}  // namespace
