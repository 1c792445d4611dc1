#pragma once

#include <QString>

namespace Vellora {

// The run codes that end a veclient run, as its exit code.
namespace RunCode {

constexpr int kSuccess = 0;
constexpr int kNothingAvailable = 101;
constexpr int kWrongParameter = 102;
constexpr int kCanceled = 103;
constexpr int kFailed = 104;
constexpr int kCrashed = 105;
constexpr int kNotStarted = 106;
constexpr int kDownloadError = 107;
constexpr int kNoAdminRights = 108;  // described, though no run ends with it
constexpr int kNotDownloaded = 109;
constexpr int kNothingRegistered = 110;
constexpr int kApiError = 111;
constexpr int kAnotherInstance = 112;
constexpr int kTimeoutReached = 113;
constexpr int kUntrustedData = 114;
constexpr int kBadChecksum = 115;
constexpr int kBadSignature = 116;
constexpr int kUnknownError = 117;
constexpr int kConnectionFailed = 118;

// The runs that end before the end of run: the settings-store modes and
// -genconfig when their work fails, the -copy utility when the copy fails
// (-1 as an exit status).
constexpr int kStoreUnchanged = 1;
constexpr int kParameterFileNotWritten = 1;
constexpr int kCopyFailed = 255;
// An install run whose installs went through, but whose install records
// could not be written: the next run would install the same again.
constexpr int kRecordsNotWritten = 1;

// "Success (0)", "Unknown error (117)", ...: the code's text and the code.
QString describe(int code);

}  // namespace RunCode

// What a -check run found, also its run code: a bit for updates, one for
// messages.
namespace CheckResult {

constexpr int kNothingNew = 0;
constexpr int kUpdates = 1;
constexpr int kMessages = 2;
constexpr int kUpdatesAndMessages = kUpdates | kMessages;

}  // namespace CheckResult

}  // namespace Vellora
