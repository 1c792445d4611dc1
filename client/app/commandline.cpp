/*
 * Turns the argument list into settings by looking up each element in two tables, one for words
 * that take the next element as their value and one for plain flags. The walk writes straight into
 * the Config and returns what else the caller needs to know. It goes from left to right, so a
 * later word acts on what earlier ones have set. The two functions after it work on the same list
 * independently of the walk.
 */
#include "commandline.h"

#include "parameters/config.h"
#include "parameters/endpoint.h"
#include "runmode.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace {

using Vellora::Config;
using ValueSetter = std::function<void(Config&, const QString&)>;
using FlagSetter = std::function<void(Config&)>;

// Calls the given setter and then turns single mode on, so any one of -vc, -pc and -v is enough to
// select that mode.
void setSingleModeValue(Config& config, void (Config::*setter)(const QString&), const QString& value)
{
    (config.*setter)(value);
    config.setSingleMode(true);
}

// Built on the first call and kept. The walk compares an iterator from one call with cend() from
// another, which is valid only because both calls return the same hash.
const QHash<QString, ValueSetter>& valueWords()
{
    // toInt yields 0 for text that is no number, so "-to abc" passes 0 to setTimeOut.
    static const QHash<QString, ValueSetter> words = {
        {"-k", [](Config& c, const QString& v) { c.setKey(v); }},
        {"-url", [](Config& c, const QString& v) { c.setHost(v); }},
        {"-t", [](Config& c, const QString& v) { c.setTestKey(v); }},
        {"-vc", [](Config& c, const QString& v) { setSingleModeValue(c, &Config::setVersionCode, v); }},
        {"-pc", [](Config& c, const QString& v) { setSingleModeValue(c, &Config::setProductCode, v); }},
        {"-v",
         [](Config& c, const QString& v) {
             setSingleModeValue(c, static_cast<void (Config::*)(const QString&)>(&Config::setVersion), v);
         }},
        {"-i", [](Config& c, const QString& v) { c.setMainIcon(v); }},
        {"-l", [](Config& c, const QString& v) { c.setLanguage(v); }},
        {"-c", [](Config& c, const QString& v) { c.setCustomRequestValue(v); }},
        {"-to", [](Config& c, const QString& v) { c.setTimeOut(v.toInt(nullptr, 10)); }},
        {"-qss", [](Config& c, const QString& v) { c.setStyleSheet(v); }},
        {"-pk", [](Config& c, const QString& v) { c.setPublicKeyFile(v); }},
        {"-log", [](Config& c, const QString& v) { c.setLogging(v); }},
        {"-sp", [](Config& c, const QString& v) { c.setSplashScreen(v); }},
        {"-exec", [](Config& c, const QString& v) { c.setExec(v); }},
        {"-ident", [](Config& c, const QString& v) { c.setIdentifier(v); }},
    };
    return words;
}

const QHash<QString, FlagSetter>& flagWords()
{
    static const QHash<QString, FlagSetter> words = {
        // Only the endpoint set so far: a later -url keeps its scheme.
        {"-http", [](Config& c) { c.setHost(Vellora::switchedToHttp(c.getHost())); }},
        {"-s", [](Config& c) { c.setSilent(true); }},
        {"-r", [](Config& c) { c.setRelaunch(true); }},
        {"-em", [](Config& c) { c.setEnforceMessages(true); }},
        {"-noproxy", [](Config& c) { c.setAutoProxy(false); }},
        {"-st", [](Config& c) { c.setSystemTray(true); }},
    };
    return words;
}

bool isHelpWord(const QString& element)
{
    static const QSet<QString> words = {"-h", "--h", "--help", "-help", "/?"};
    return words.contains(element);
}

}  // namespace

CommandLineWalk walkCommandLine(const QStringList& arguments, Config& config)
{
    CommandLineWalk walk;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& element = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();

        if (const auto valueWord = valueWords().constFind(element); valueWord != valueWords().cend()) {
            // A value word at the very end has nothing to take: its setter is not called and the
            // setting stays as it was.
            if (!hasValue)
                continue;
            // The index does not skip the value: "-k -s" stores "-s" as the key, and the next step
            // then turns silent on as well.
            const QString& value = arguments.at(i + 1);
            valueWord.value()(config, value);
            if (element == QLatin1String("-i"))
                walk.windowIconFile = value;
        } else if (const auto flagWord = flagWords().constFind(element); flagWord != flagWords().cend()) {
            flagWord.value()(config);
        } else if (element == QLatin1String("-re")) {
            walk.relaunchedCopy = true;
        } else if (Vellora::runModeOf(element)) {
            walk.modeWord = element;
        } else if (isHelpWord(element)) {
            // Words before the help word have already changed config; those after it are not
            // examined.
            walk.helpRequested = true;
            return walk;
        }
    }
    return walk;
}

QString parameterFileName(const QStringList& arguments)
{
    // Only the first -config counts, and when it is the last element the default name applies. The
    // walk has no entry for -config, but still examines the name that follows it as an element.
    const int index = arguments.indexOf(QStringLiteral("-config"));
    if (index >= 0 && index + 1 < arguments.size())
        return arguments.at(index + 1);
    return QStringLiteral("veclient.cfg");
}

QStringList relaunchArguments(const QStringList& arguments)
{
    // For "veclient -k K -r" the copy gets "-k K -re".
    QStringList copy = arguments.mid(1);
    copy.removeOne(QStringLiteral("-r"));
    copy.append(QStringLiteral("-re"));
    return copy;
}
