/*
 * Maps a run code to its text through one constant table and appends the number, so even a code
 * without an entry stays identifiable.
 */
#include "run/runcodes.h"

#include <QHash>

namespace Vellora::RunCode {

QString describe(int code)
{
    // Built on the first call and only read afterwards. Codes without an entry take the fallback:
    // 113 gives "Timeout was reached (113)", but 1 gives "Unknown error (1)". The texts must hold
    // no %1 or %2 of their own, since the second arg call fills the lowest marker left in the
    // whole string.
    static const QHash<int, const char*> texts = {
        {kSuccess, "Success"},
        {kNothingAvailable, "No Updates/Messages available"},
        {kWrongParameter, "Wrong parameter passed"},
        {kCanceled, "Process canceled by user"},
        {kFailed, "Failed to execute the update"},
        {kCrashed, "The update process crashed"},
        {kNotStarted, "Failed to launch the update command"},
        {kDownloadError, "Download error"},
        {kNoAdminRights, "Couldn't get administrative rights"},
        {kNotDownloaded, "Download mode (-download) needs to be finshed before execution is started"},
        {kNothingRegistered, "Register a product first"},
        {kApiError, "Vellora API returned error"},
        {kAnotherInstance, "Another instance of veclient has been launched"},
        {kTimeoutReached, "Timeout was reached"},
        {kUntrustedData, "Untrusted data. Check for malware, or verify your proxy settings"},
        {kBadChecksum, "Failed to verify the binary checksum"},
        {kBadSignature, "Binary signature is invalid. The update is untrusted"},
        {kConnectionFailed, "Failed to connect to server"},
    };
    // kUnknownError among the others: its text is the one every unknown code gets.
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(texts.value(code, "Unknown error"))).arg(code);
}

}  // namespace Vellora::RunCode
