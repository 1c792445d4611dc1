#pragma once

#include <QString>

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

// "Success (0)", "Unknown error (117)", ...: the code's text and the code.
QString describe(int code);

}  // namespace RunCode
