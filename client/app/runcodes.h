#pragma once

#include <QString>

// The run codes that end a veclient run, as its exit code.
namespace RunCode {

constexpr int kSuccess = 0;
constexpr int kWrongParameter = 102;
constexpr int kNothingRegistered = 110;

// "Success (0)", "Unknown error (117)", ...: the code's text and the code.
QString describe(int code);

}  // namespace RunCode
