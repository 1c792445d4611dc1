/*
 * Builds the help text from two tables and writes it to standard output. usageText joins the
 * version line, the command line and both tables, each laid out by formatLines; printHelp supplies
 * the program path and does the writing. The application object has to exist before printHelp,
 * which reads its arguments. The tables only describe the parameters, so a change here alters the
 * help and not what the program accepts.
 */
#include "usage.h"

#include "parameters/clientinfo.h"
#include "run/runcodes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

struct UsageLine
{
    const char* words;
    const char* description;
};

// Printed in the order given here, as are the options below.
const UsageLine kModeLines[] = {
    {"-check", "checks for update"},
    {"-update", "runs single update mode only"},
    {"-download", "runs single update mode only, but exits after download"},
    {"-execute", "executes the downloaded single update (relates to -download)"},
    {"-messages", "runs message mode only"},
    {"-manager", "runs update manager mode"},
    {"-register", "registrates the current version"},
    {"-unregister", "unregistrates the current version"},
    {"-clean", "cleans any version mapping for a particular product code"},
    {"-genconfig", "generates a config file \"veclient.cfg\" based on given parameters"},
};

const UsageLine kOptionLines[] = {
    {"-k <key>", "unique Vellora key"},
    {"-t <key>", "unique Vellora test key"},
    {"-vc <code>", "product version code"},
    {"-pc <code>", "product code"},
    {"-v <version>", "product version"},
    {"-i <img_file>", "main icon"},
    {"-c <custom>", "custom request value"},
    {"-s", "silent mode"},
    {"-r", "relaunch client in temp directory (self update)"},
    {"-st", "system tray icon (-check mode only)"},
    {"-http", "do not use a secure SSL connection (not recommended)"},
    {"-noproxy", "disable automatic proxy configuration"},
    {"-em", "enforce additional messages mode before terminating"},
    {"-to <seconds>", "sets timeout for update check in seconds (default: 20)"},
    {"-log <file>", "enables logging"},
    {"-qss <file>", "takes stylesheet definition from file"},
    {"-config <file>", "loads parameter settings from file"},
    {"-pk <file>", "signature public key file"},
    {"-l <lang-code>", "language code"},
    {"-sp <png_file>", "splash screen (PNG)"},
    {"-ident <custom>", "additional client identifier (optional)"},
    {"-exec <command>", "launches command before terminating"},
    {"-url <url/api>", "Vellora API URL"},
};

// Taking the array by reference lets the compiler deduce N, so the loop covers the whole table
// without a count to keep up to date.
template <size_t N>
QString formatLines(const UsageLine (&lines)[N], int wordColumn)
{
    QString text;
    // Words are padded and never cut: "-s" gets 13 spaces at a width of 15, while "-exec
    // <command>" fills it exactly. With the two leading blanks, widths 15 and 16 end at columns 17
    // and 18, and the tab takes both to column 24 where tab stops are eight apart. A longer word
    // would push its description out of line.
    for (const UsageLine& line : lines)
        text +=
            QStringLiteral("  %1\t%2\n")
                .arg(QString::fromLatin1(line.words).leftJustified(wordColumn), QString::fromLatin1(line.description));
    return text;
}

}  // namespace

QString usageText(const QString& programPath)
{
    using namespace Vellora::ClientInfo;
    // Has to stay the first line: the test of runs without a display expects the output to start
    // with it.
    const QString versionLine = QStringLiteral("%1 %2 %3").arg(organization(), application(), fullVersion());
    return versionLine + QStringLiteral("\n\n")
           + QStringLiteral("Command Line Parameters: \n\n%1 <options> mode").arg(QFileInfo(programPath).fileName())
           + QStringLiteral("\n\n") + QStringLiteral("Mode:\n\n") + formatLines(kModeLines, 16) + QStringLiteral("\n\n")
           + QStringLiteral("Options:\n\n") + formatLines(kOptionLines, 15) + QStringLiteral("\n");
}

int printHelp()
{
    // value(0) gives an empty string when there are no arguments, where an index would fail. The
    // text becomes bytes before it is measured, since fwrite counts bytes and not characters.
    const QByteArray text = usageText(QCoreApplication::arguments().value(0)).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    // Pushes the text out now, so it does not depend on how the process ends later.
    std::fflush(stdout);
    return Vellora::RunCode::kSuccess;
}
