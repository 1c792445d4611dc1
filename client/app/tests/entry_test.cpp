// The entry's parameter file, settings-store modes, logging and watchdog, run
// through the built veclient.
#include "veclientrun.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTcpServer>

#include <unistd.h>
#include <vector>

namespace {

// An absent file reads as empty, so comparing with a text that is not empty also proves that the
// file exists.
QByteArray fileContents(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name a key goes by in the settings store: the MD5 of its Latin-1 bytes in hexadecimal. The
// tests need it to find the groups the program wrote.
QString keyHashed(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toLatin1(), QCryptographicHash::Md5).toHex());
}

// The text of a compressed parameter file, unpacked by Python's zlib after the
// 4-byte big-endian length, which must match.
QByteArray unpackWithPython(const QString& fileName)
{
    // A second implementation reads the file, so a mistake shared by Qt's compressing and
    // uncompressing could not hide. A wrong length fails the script's assert, which shows up as a
    // nonzero exit code with the reason on standard error.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import sys, struct, zlib\n"
                                                            "data = open(sys.argv[1], 'rb').read()\n"
                                                            "(length,) = struct.unpack('>I', data[:4])\n"
                                                            "text = zlib.decompress(data[4:])\n"
                                                            "assert len(text) == length, (len(text), length)\n"
                                                            "sys.stdout.buffer.write(text)\n"),
                                             fileName});
    EXPECT_TRUE(python.waitForFinished());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    return python.readAllStandardOutput();
}

// The complete log of a run that has a key but finds no product. Several tests use it as proof
// that the parameters were accepted and the run got that far.
const QByteArray kNothingRegisteredLog =
    "LOG: ERROR: There are no versions registered \nLOG: veclient finished with:  Register a product first (110) \n";

// Sets nearly every kind of entry at once: texts, flags and a number. The comma in "a,b" is there
// for the quotes it needs in the file.
const QStringList kFullParameters = {"-k", "K1",  "-pc", "P",   "-v",       "1.0", "-c", "a,b", "-exec", "echo done",
                                     "-s", "-st", "-r",  "-em", "-noproxy", "-to", "30", "-l",  "de"};
// Entries come sorted by name, and only those given are written. "a,b" is quoted because QSettings
// would otherwise read it back as a list. -noproxy appears as noproxy=false, since the entry holds
// whether the automatic proxy is on.
const QByteArray kFullParameterText =
    "[General]\ncustom=\"a,b\"\nenforce_messages=true\nexec_command=echo done\nkey=K1\nlanguage=de\n"
    "noproxy=false\nproduct_code=P\nrelaunch=true\nsilent=true\nsystemtray=true\ntimeout=30\nversion=1.0\n";

TEST_F(VeclientRun, GenconfigWritesThePlainForm)
{
    const ProgramResult result = run(QStringList{"-genconfig"} + kFullParameters);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_EQ(fileContents(pathInWorkingDirectory("veclient.cfg")), kFullParameterText);
}

TEST_F(VeclientRun, GenconfigWritesTheCompressedFormForOtherSuffixes)
{
    // Only the exact suffix .cfg gives the plain form. Capital letters or no suffix at all lead to
    // the compressed one, and both forms must hold the same text.
    for (const char* name : {"params.bin", "params.CFG", "params"}) {
        const ProgramResult result =
            run(QStringList{"-genconfig", "-config", QString::fromLatin1(name)} + kFullParameters);
        EXPECT_EQ(result.exitCode, 0) << name;
        EXPECT_EQ(unpackWithPython(pathInWorkingDirectory(QString::fromLatin1(name))), kFullParameterText) << name;
    }
}

TEST_F(VeclientRun, GenconfigDoesNotReadTheFileItReplaces)
{
    writeFile("veclient.cfg", "key=old\nversion=9\nproduct_code=Q\nsilent=true\n");
    EXPECT_EQ(run({"-genconfig", "-k", "K2"}).exitCode, 0);
    // Only the new key is left. Had the old file been read first, its version, product code and
    // silent flag would have been written out again.
    EXPECT_EQ(fileContents(pathInWorkingDirectory("veclient.cfg")), "[General]\nkey=K2\n");
}

TEST_F(VeclientRun, GenconfigOverADamagedCompressedFileReplacesIt)
{
    // Replacing must also work where reading could not, or a damaged file could not be repaired by
    // writing it anew.
    writeFile("veclient.bin", "not compressed at all");
    EXPECT_EQ(run({"-genconfig", "-config", "veclient.bin", "-k", "K3"}).exitCode, 0);
    EXPECT_EQ(unpackWithPython(pathInWorkingDirectory("veclient.bin")), "[General]\nkey=K3\n");
}

TEST_F(VeclientRun, AWrittenFileIsReadBackAtTheNextStart)
{
    // -log is stored in the file along with the key, so the log written by the next run shows that
    // both were read.
    ASSERT_EQ(run({"-genconfig", "-k", "K4", "-log", "run.log"}).exitCode, 0);
    // No arguments: the file's key and log are used; nothing is registered.
    EXPECT_EQ(run({}).exitCode, 110);
    EXPECT_EQ(fileContents(pathInWorkingDirectory("run.log")), kNothingRegisteredLog);
}

TEST_F(VeclientRun, ADamagedCompressedFileGivesNoParameters)
{
    // qCompress puts a 4-byte big-endian length in front of the zlib data, the same layout
    // unpackWithPython takes apart.
    QByteArray damaged = qCompress("[General]\nkey=K\n");
    // Byte 10 lies behind the 4 length bytes and the 2 of the zlib header, so the damage hits the
    // compressed data and not a field checked earlier.
    damaged[10] = static_cast<char>(damaged[10] ^ 0x55);
    writeFile("veclient.bin", damaged);
    // Without arguments the run finds veclient.bin, gets no key out of it and ends as if it held
    // none.
    EXPECT_EQ(run({}).exitCode, 102);
    // The named file does not exist, so the run falls back to the same damaged veclient.bin.
    EXPECT_EQ(run({"-config", "missing.cfg", "-check"}).exitCode, 102);
}

TEST_F(VeclientRun, ConfigFallsBackToVeclientBin)
{
    writeFile("veclient.bin", qCompress("[General]\nkey=K5\nlog=-\n"));
    // missing.cfg is absent and so is veclient.cfg, which leaves veclient.bin to supply the key.
    // Its log=- sends the log to standard output, where the test reads it.
    const ProgramResult result = run({"-config", "missing.cfg", "-check"});
    EXPECT_EQ(result.exitCode, 110);
    EXPECT_EQ(result.standardOutput, kNothingRegisteredLog);
}

// A value the settings library would deserialise, here into a list larger
// than memory, is only the text it reads.
TEST_F(VeclientRun, ATypedValueInTheParameterFileIsText)
{
    // The doubled backslashes put the escapes into the file as text, for the settings library to
    // interpret.
    const QByteArray parameters = "[General]\nkey=@Variant(\\0\\0\\0\\(13 4)\nlog=-\n";
    writeFile("typed.cfg", parameters);
    writeFile("typed.bin", qCompress(parameters));
    for (const char* name : {"typed.cfg", "typed.bin"}) {
        const ProgramResult result = run({"-config", QString::fromLatin1(name), "-check"});
        // 110 and not 102: the odd value counts as a key, and the log entry behind it is still
        // read.
        EXPECT_EQ(result.exitCode, 110) << name;
        EXPECT_EQ(result.standardOutput, kNothingRegisteredLog) << name;
    }
}

TEST_F(VeclientRun, TheCommandLineOverridesTheFile)
{
    // Each source supplies something: the key comes only from the file, while both name a log.
    writeFile("veclient.cfg", "key=K6\nlog=file.log\n");
    const ProgramResult result = run({"-log", "-", "-check"});
    EXPECT_EQ(result.exitCode, 110);
    EXPECT_EQ(result.standardOutput, kNothingRegisteredLog);
    // The overridden log must not even be created, so the command line has to be applied before a
    // log is opened.
    EXPECT_FALSE(QFile::exists(pathInWorkingDirectory("file.log")));
}

// A parameter file may name a command: one someone else may have written is
// refused before anything in it is obeyed.
TEST_F(VeclientRun, AParameterFileOthersMayWriteIsRefused)
{
    // The file's command would create this marker, so its absence proves that the command did not
    // run.
    const QString marker = pathInWorkingDirectory("obeyed");
    const QByteArray parameters =
        "[General]\nkey=K7\nversion_code=5\nsilent=true\nexec_command=touch " + QFile::encodeName(marker) + "\n";
    writeFile("veclient.cfg", parameters);
    QFile file(pathInWorkingDirectory("veclient.cfg"));
    // Adds write permission for others and keeps the rest, so the file stays readable and is
    // refused for this reason alone.
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::WriteOther));

    const ProgramResult result = run({});
    // A refused file leaves the run without a key, hence the code for wrong parameters.
    EXPECT_EQ(result.exitCode, 102);
    EXPECT_EQ(result.standardError, "ERROR: Refusing the parameter file veclient.cfg: writable by group or others\n");
    EXPECT_FALSE(QFile::exists(marker));

    if (::geteuid() != 0)
        return;  // only root can give the file to another user
    // The write permission goes first; otherwise the file would still be refused for that, and the
    // check of the owner would not be reached.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_EQ(::chown(QFile::encodeName(file.fileName()).constData(), 65534, 65534), 0);
    // Naming the file with -config must not get round the check either.
    const ProgramResult foreign = run({"-config", "veclient.cfg"});
    EXPECT_EQ(foreign.exitCode, 102);
    EXPECT_EQ(foreign.standardError, "ERROR: Refusing the parameter file veclient.cfg: owned by another user\n");
    EXPECT_FALSE(QFile::exists(marker));
}

// A full disk must not cost the user the parameter file they had.
TEST_F(VeclientRun, AFailedGenconfigKeepsTheOldFile)
{
    // Tries whether a private mount namespace can be had at all, by running a command that does
    // nothing in one.
    if (QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "needs a private mount namespace (root)";
    const QByteArray old = "[General]\nkey=old\nversion=1\n";
    writeFile("old.cfg", old);
    // The old file is copied to a 64 KiB file system before dd fills what is left, so the program
    // finds its file in place but no room for another. dd ends with an error once the space is
    // gone, hence "|| true" under set -e; "|| rc=$?" likewise keeps the shell alive to report the
    // code. The last command prints what the parameter file holds afterwards.
    const QString script = QStringLiteral(
        "set -e\n"
        "dir=$(mktemp -d)\n"
        "mount -t tmpfs -o size=64k tmpfs \"$dir\"\n"
        "cp old.cfg \"$dir/veclient.cfg\"\n"
        "dd if=/dev/zero of=\"$dir/fill\" bs=4k 2>/dev/null || true\n"
        "cd \"$dir\"\n"
        "rc=0; \"$0\" -genconfig -k new -pc P -v 2 || rc=$?\n"
        "echo \"exit=$rc\"\n"
        "cat veclient.cfg\n");
    QProcess shell;
    shell.setProcessEnvironment(m_environment.processEnvironment());
    shell.setWorkingDirectory(workingDirectory());
    // The first word after the script becomes its $0, which is how the program's path gets in
    // without quoting. The private propagation keeps the mount from showing outside, and it goes
    // away with the namespace.
    shell.start(QStringLiteral("unshare"), {"-m", "--propagation", "private", "sh", "-c", script, VECLIENT_PATH});
    ASSERT_TRUE(shell.waitForFinished(testRunLimitMs()));
    const QByteArray error = shell.readAllStandardError();
    // One comparison covers both the exit code and the untouched old contents.
    EXPECT_EQ(shell.readAllStandardOutput(), "exit=1\n" + old) << error.constData();
    EXPECT_TRUE(error.contains("ERROR: Cannot write the parameter file veclient.cfg")) << error.constData();
}

TEST_F(VeclientRun, RegisterUnregisterAndCleanEndWith0Or1)
{
    // Where a registration lands in the store: the hashed key, then Registered, then the product
    // code.
    const QString group = keyHashed(QStringLiteral("K7")) + QStringLiteral("/Registered/P/Version");
    EXPECT_EQ(run({"-k", "K7", "-pc", "P", "-v", "1.0", "-register"}).exitCode, 0);
    // A new QSettings for each look, so that it reads what the finished run left in the file.
    EXPECT_EQ(QSettings(storeFile(), QSettings::IniFormat).value(group).toString(), QStringLiteral("1.0"));
    // A version code without product code and version is not enough to register or unregister,
    // which gives 1, while -clean takes it and ends with 0.
    EXPECT_EQ(run({"-k", "K7", "-vc", "C", "-register"}).exitCode, 1);
    EXPECT_EQ(run({"-k", "K7", "-vc", "C", "-unregister"}).exitCode, 1);
    EXPECT_EQ(run({"-k", "K7", "-vc", "C", "-clean"}).exitCode, 0);
    EXPECT_EQ(run({"-k", "K7", "-pc", "P", "-v", "1.0", "-unregister"}).exitCode, 0);
    EXPECT_FALSE(QSettings(storeFile(), QSettings::IniFormat).contains(group));
}

TEST_F(VeclientRun, TwentyParallelRegistrationsAllLand)
{
    std::vector<std::unique_ptr<QProcess>> runs;
    // All runs are started before any is waited for, so they overlap. They share one key and so
    // one group of the store, where a run that wrote back an older state would wipe out its
    // neighbours' entries.
    for (int i = 0; i < 20; ++i)
        runs.push_back(startRun(
            {"-k", "K8", "-pc", QStringLiteral("P%1").arg(i), "-v", QStringLiteral("1.%1").arg(i), "-register"}));
    for (auto& process : runs) {
        ASSERT_TRUE(process->waitForFinished(testRunLimitMs()));
        EXPECT_EQ(process->exitCode(), 0);
    }
    QSettings store(storeFile(), QSettings::IniFormat);
    store.beginGroup(keyHashed(QStringLiteral("K8")) + QStringLiteral("/Registered"));
    // The count finds lost registrations, and the loop after it finds those that landed with
    // another product's version.
    EXPECT_EQ(store.childGroups().size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(store.value(QStringLiteral("P%1/Version").arg(i)).toString(), QStringLiteral("1.%1").arg(i));
}

TEST_F(VeclientRun, ManagerModeWithNothingRegisteredEndsWith110)
{
    // With a key and no mode word or version the program settles on manager mode, which works
    // through the registered products.
    const ProgramResult result = run({"-k", "K9", "-log", "-"});
    EXPECT_EQ(result.exitCode, 110);
    EXPECT_EQ(result.standardOutput, kNothingRegisteredLog);
}

TEST_F(VeclientRun, TheClientDirectoryIsRecordedUnlessRelaunched)
{
    const QString key = keyHashed(QStringLiteral("K10"));
    const QString clientPath = key + QStringLiteral("/ClientPath/") + key;
    // This run has to come first: the normal run below records the directory, and the absence
    // could not be checked after that.
    EXPECT_EQ(run({"-k", "K10", "-re", "-check"}).exitCode, 110);
    EXPECT_FALSE(QSettings(storeFile(), QSettings::IniFormat).contains(clientPath));
    EXPECT_EQ(run({"-k", "K10", "-check"}).exitCode, 110);
    // The directory of the program file is recorded, not the working directory the run was started
    // in.
    EXPECT_EQ(QSettings(storeFile(), QSettings::IniFormat).value(clientPath).toString(),
              QFileInfo(QStringLiteral(VECLIENT_PATH)).absolutePath());
}

TEST_F(VeclientRun, TheWatchdogEndsAHangingRunWith113)
{
    // The kernel completes connections to a listening socket; nobody answers them.
    QTcpServer silentServer;
    // The system picks a free port, so tests running side by side do not collide.
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    const QString endpoint = QStringLiteral("http://127.0.0.1:%1/api").arg(silentServer.serverPort());
    // "nonsense" is read as 0, so the first two rounds have the same limit and must not mean
    // waiting without end.
    for (const char* seconds : {"0", "nonsense", "1"}) {
        // -vc gives the check a version to ask about. Without it the run would end with 110 before
        // it sends a request.
        const ProgramResult result = run({"-k", "K11", "-vc", "1", "-check", "-url", endpoint, "-to", seconds});
        EXPECT_EQ(result.exitCode, 113) << seconds << "\n" << result.standardError.constData();
    }
}

TEST_F(VeclientRun, RunsEndedWhileTheirRequestIsOnItsWayEndWith113)
{
    // The watchdog ends the loop as the network thread connects: it must stop
    // before Qt is taken down, or the run dies at its end. Many runs at once
    // make the moment likely.
    QTcpServer silentServer;
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    const QString endpoint = QStringLiteral("http://127.0.0.1:%1/api").arg(silentServer.serverPort());
    std::vector<std::unique_ptr<QProcess>> runs;
    // A limit of 0 puts the watchdog's end as close as possible to the start of the connection.
    // The runs are all started before the first is waited for.
    for (int i = 0; i < 32; ++i)
        runs.push_back(
            startRun({"-k", QStringLiteral("K12-%1").arg(i), "-vc", "1", "-check", "-url", endpoint, "-to", "0"}));
    for (auto& process : runs) {
        ASSERT_TRUE(process->waitForFinished(testRunLimitMs()));
        // Read before the checks, so that a failure can show what the run printed.
        const QByteArray errors = process->readAllStandardError();
        // Checked apart from the code because a crashed process has no valid exit code to compare.
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << errors.constData();
        EXPECT_EQ(process->exitCode(), 113) << errors.constData();
    }
}

}  // namespace
