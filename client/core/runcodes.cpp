/*
 * Looks a run code up in a fixed table of texts and returns the text with the number in
 * parentheses.
 */
#include "runcodes.h"

#include <QHash>

namespace RunCode {

QString describe(int code)
{
    // The keys are plain numbers that must match the constants in the header. 117 has no entry
    // because the fallback supplies its text, as for any unlisted code: 117 gives "Unknown error
    // (117)" and 118 "Failed to connect to server (118)".
    static const QHash<int, const char*> texts = {
        {0, "Success"},
        {101, "No Updates/Messages available"},
        {102, "Wrong parameter passed"},
        {103, "Process canceled by user"},
        {104, "Failed to execute the update"},
        {105, "The update process crashed"},
        {106, "Failed to launch the update command"},
        {107, "Download error"},
        {108, "Couldn't get administrative rights"},
        {109, "Download mode (-download) needs to be finshed before execution is started"},
        {110, "Register a product first"},
        {111, "Vellora API returned error"},
        {112, "Another instance of veclient has been launched"},
        {113, "Timeout was reached"},
        {114, "Untrusted data. Check for malware, or verify your proxy settings"},
        {115, "Failed to verify the binary checksum"},
        {116, "Binary signature is invalid. The update is untrusted"},
        {118, "Failed to connect to server"},
    };
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(texts.value(code, "Unknown error"))).arg(code);
}

}  // namespace RunCode
