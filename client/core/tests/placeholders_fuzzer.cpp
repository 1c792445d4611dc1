// Feeds arbitrary text to the placeholder resolver and the command-line splitter.
#include "install/placeholders.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Vellora::Placeholders;

namespace {

// A settings file whose "loop" key names itself, so expansion must stop.
QString readSetting(const QString& file, const QString& key, QSettings::Format)
{
    if (key == QLatin1String("loop"))
        return QStringLiteral("x[@%1:loop]").arg(file);
    return file + QLatin1Char('=') + key;
}

GeneralValues fuzzValues()
{
    GeneralValues values;
    values.downloadPath = QStringLiteral("/tmp/[VE_LANG]/dl");
    values.clientPath = QStringLiteral("[@c:loop]");
    values.workPath = QStringLiteral("/work");
    values.version = QStringLiteral("1.3");
    values.language = QStringLiteral("en_US");
    values.os = QStringLiteral("Linux");
    values.arch = QStringLiteral("x86_64\n");
    values.custom = QStringLiteral("[INI@d:k] \"q\"");
    values.environment = QStringList{QStringLiteral("HOME=/home/u"), QStringLiteral("A=[B]"),
                                     QStringLiteral("B=[@e:loop]"), QStringLiteral("=odd"), QStringLiteral("NOEQUALS")};
    values.readSetting = readSetting;
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const GeneralValues values = fuzzValues();
    static const QRegularExpression bracketedRun(QStringLiteral("\\[[^]]*\\]"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    const QString resolved = replaceGeneralTokens(text, values);
    // Whatever is left holds no bracketed run.
    if (bracketedRun.match(resolved).hasMatch())
        std::abort();

    // Without quotes, arguments are the non-empty blank-free pieces.
    const QStringList arguments = splitCommandLine(resolved);
    if (!resolved.contains(QLatin1Char('"'))) {
        for (const QString& argument : arguments) {
            if (argument.isEmpty() || argument.contains(QLatin1Char(' ')))
                std::abort();
        }
    }
    return 0;
}
