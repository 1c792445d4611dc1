#include "install/placeholders.h"

#include "run/logredaction.h"
#include "run/textmatches.h"

#include <QRegularExpression>

#include <algorithm>

namespace Vellora::Placeholders {
namespace {

// A settings value may name another settings token, even itself: this many
// expansions per kind of token, then the rest is left for the final removal.
constexpr int kMaxSettingsExpansions = 100;

const QChar kQuote = QLatin1Char('"');
const QString kSettingsOpening = QStringLiteral("[@");
const QString kIniSettingsOpening = QStringLiteral("[INI@");

// One row of the token table: every occurrence of the token becomes the value.
struct TokenRow
{
    const char* token;
    QString value;
};

// In the order given; a value inserted by one row is seen by the rows after it.
template <size_t N>
QString replaceRows(QString text, const TokenRow (&rows)[N])
{
    for (const TokenRow& row : rows)
        text.replace(QLatin1String(row.token), row.value);
    return text;
}

QString settingsValue(const QString& inside, QSettings::Format format, const SettingsFileReader& readSetting)
{
    const QString file = inside.section(QLatin1Char(':'), 0, 0);
    const QString key = inside.section(QLatin1Char(':'), 1, 1);
    if (file.isEmpty() || key.isEmpty() || !readSetting)
        return QString();
    return readSetting(file, key, format);
}

// "[@file:key]" or "[INI@file:key]": each token, from left to right, becomes
// the value it names. The search goes on one character after the token's
// start, so a value is itself searched unless it starts with the opening.
QString replaceSettingsTokens(QString text, const QString& opening, QSettings::Format format,
                              const SettingsFileReader& readSetting)
{
    int start = text.indexOf(opening);
    for (int expansions = 0; start >= 0 && expansions < kMaxSettingsExpansions; ++expansions) {
        const int insideStart = start + opening.size();
        const int end = text.indexOf(QLatin1Char(']'), insideStart);
        if (end < 0)
            break;
        const QString value = settingsValue(text.mid(insideStart, end - insideStart), format, readSetting);
        text.replace(start, end - start + 1, value);
        start = text.indexOf(opening, start + 1);
    }
    return text;
}

QString replaceEnvironmentTokens(QString text, const QStringList& environment)
{
    for (const QString& entry : environment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString token = QLatin1Char('[') + entry.left(equals) + QLatin1Char(']');
        text.replace(token, entry.mid(equals + 1));
    }
    return text;
}

// The rows of the client's own values, in table order.
QString replaceClientTokens(QString text, const GeneralValues& values)
{
    const TokenRow rows[] = {
        {"[VE_SEP]", QStringLiteral("/")},
        {"[VE_DOWNLOAD_PATH]", values.downloadPath},
        {"[VE_CLIENT_PATH]", values.clientPath},
        {"[VE_WORK_PATH]", values.workPath},
        {"[VE_VERSION]", values.version},
        {"[VE_LANG]", values.language},
        {"[VE_OS]", values.os},
        {"[VE_ARCH]", values.arch},
        {"[VE_CUSTOM]", values.custom},
    };
    return replaceRows(text, rows);
}

// What is left of any bracketed run after the tokens: it goes.
const QRegularExpression& bracketedRun()
{
    static const QRegularExpression run(QStringLiteral("\\[[^]]*\\]"));
    return run;
}

// A token whose value comes from the environment or a settings file.
bool isSecretToken(const QString& token, const QStringList& environment)
{
    if (token.startsWith(kSettingsOpening) || token.startsWith(kIniSettingsOpening))
        return true;
    const QString name = token.mid(1, token.size() - 2);
    return std::any_of(environment.cbegin(), environment.cend(), [&name](const QString& entry) {
        return entry.startsWith(name) && entry.size() > name.size() && entry.at(name.size()) == QLatin1Char('=');
    });
}

QStringList splitAtBlanks(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

QString replaceUpdateTokens(QString text, const UpdateValues& values, bool* copyCommand)
{
    const TokenRow rows[] = {
        {"[VE_UP_CODE]", values.code},
        {"[VE_UP_LINK]", values.link},
        {"[VE_UP_SIZE]", values.size},
        {"[VE_UP_TARGETVERSION]", values.targetVersion},
        {"[VE_UP_TARGETCODE]", values.targetCode},
        {"[VE_UP_TYPE]", values.type},
        {"[VE_FILE]", values.file},
        {"[VE_FILE_SIZE]", values.fileSize},
        {"[VE_FILENAME]", values.fileName},
        {"[VE_FILEEXT]", values.fileExtension},
    };
    text = replaceRows(text, rows);
    if (text.contains(QLatin1String("[VE_COPY_COMMAND]")))
        *copyCommand = true;
    return text;
}

QString replaceGeneralTokens(QString text, const GeneralValues& values)
{
    text = replaceClientTokens(text, values);
    text = replaceEnvironmentTokens(text, values.environment);
    text = replaceSettingsTokens(text, kSettingsOpening, QSettings::NativeFormat, values.readSetting);
    text = replaceSettingsTokens(text, kIniSettingsOpening, QSettings::IniFormat, values.readSetting);
    return text.remove(bracketedRun());
}

QString showGeneralTokens(QString text, const GeneralValues& values)
{
    text = replaceClientTokens(text, values);
    text = replaceEachMatch(text, bracketedRun(), [&values](const QString& run) {
        return isSecretToken(run, values.environment) ? run : QString();
    });
    return urlsInTextForLog(text);
}

QStringList splitCommandLine(const QString& text)
{
    QStringList arguments;
    int from = 0;
    for (;;) {
        const int open = text.indexOf(kQuote, from);
        const int close = open < 0 ? -1 : text.indexOf(kQuote, open + 1);
        if (close < 0) {
            // An unpaired quote is an ordinary character of its part.
            arguments += splitAtBlanks(text.mid(from));
            return arguments;
        }
        arguments += splitAtBlanks(text.mid(from, open - from));
        arguments += text.mid(open + 1, close - open - 1);
        from = close + 1;
    }
}

}  // namespace Vellora::Placeholders
