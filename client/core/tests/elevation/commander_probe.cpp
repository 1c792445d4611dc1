// Installs one update through the runner, as the client would, and prints
// what it saw: "package=", "client=", "run=" and one "exit=" per end.
//   commander_probe install <recorder script>
//   commander_probe copy <recorder script> <destination>
//   commander_probe -copy <source> <destination>   (the client's -copy utility)
#include "install/commander.h"
#include "parameters/config.h"
#include "fetch/localfile.h"
#include "fetch/security.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// A kind other than "copy" gives the install command. The bracketed placeholders are passed on as
// they are, and the quotes keep a path with blanks together as one argument.
Vellora::Update updateFor(const QString& kind, const QString& destination)
{
    Vellora::Update update;
    update.setTitle(QStringLiteral("Pen Driver 2"));
    update.setCode(QStringLiteral("U1"));
    update.setDownloadLink(QStringLiteral("http://127.0.0.1:9/packages/setup.sh"));
    update.setRequiresAdmin(true);
    if (kind == QLatin1String("copy")) {
        update.setCommand(QStringLiteral("[VE_COPY_COMMAND]"));
        update.setCommandLine(QStringLiteral("\"[VE_FILE]\" \"%1\"").arg(destination));
    } else {
        update.setCommand(QStringLiteral("[VE_FILE]"));
        update.setCommandLine(QStringLiteral("--to \"/opt/pen tablet\" [VE_UP_CODE]"));
    }
    return update;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Both modes read arguments.at(2), which must exist.
    if (arguments.size() < 3)
        return 2;
    if (arguments.at(1) == QLatin1String("-copy")) {
        // The -copy mode needs two paths. It ends with 102 when one is missing, 255 when the copy
        // fails and 0 when it succeeds.
        if (arguments.size() < 4)
            return 102;
        return Vellora::Commander::copy(arguments.at(2), arguments.at(3)) ? 0 : 255;
    }

    Vellora::Config::Instance()->setKey(QStringLiteral("elevation-key"));
    Vellora::Product product;
    product.setName(QStringLiteral("Pen Tablet"));
    Vellora::Config::Instance()->setProduct(product);

    // value(3) gives an empty string when install has no destination, where at(3) would be out of
    // range.
    Vellora::Update update = updateFor(arguments.at(1), arguments.value(3));
    const QString package = Vellora::LocalFile::getDownloadLocation(update.getDownloadLink());
    // QFile::copy() does not overwrite, so a package left by an earlier run would make it fail.
    QFile::remove(package);
    if (!QFile::copy(arguments.at(2), package))
        return 2;
    update.setChecksumAlg(QStringLiteral("sha512"));
    // Taken from the copy in place, so it must come after the copy and matches the file to be
    // installed.
    update.setChecksum(Vellora::Security::generateChecksum(package, QStringLiteral("sha512")));

    QTextStream out(stdout);
    out << "package=" << package << "\nclient=" << QCoreApplication::applicationFilePath() << '\n';
    Vellora::Commander commander;
    // Connected before run(), so an end reported during that call is printed too, ahead of "run=".
    // The stream is declared before the commander and outlives it.
    QObject::connect(&commander, &Vellora::Commander::updateExit,
                     [&out](int code, QProcess::ExitStatus) { out << "exit=" << code << '\n'; });
    const bool started = commander.run(update);
    out << "run=" << (started ? "true" : "false") << '\n';
    // Without a started run there is no end to wait for; the program still returns 0, and
    // "run=false" tells the result.
    if (started)
        commander.waitForFinished();
    return 0;
}
