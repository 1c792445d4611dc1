#pragma once

namespace Vellora {

// The exit values the update runner reports: its own ones always with a
// normal exit; any other value is the install command's exit code.
namespace RunnerExit {

constexpr int kSuccess = 0;  // the command's, or a copy's done here
constexpr int kCopyFailed = -1;
constexpr int kCopyNeedsTwoPaths = -2;
constexpr int kPackageUnverified = -1000;  // checksum, or nothing to check
constexpr int kSignatureInvalid = -2000;

}  // namespace RunnerExit

}  // namespace Vellora
