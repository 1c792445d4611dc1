/*
 * Runs openRunnablePackage() over a table of files and folders and checks what it opens and how it
 * words a refusal. For each row the test makes a fresh folder with mode 0700, then lets the row's
 * prepare function put something under the package's name and loosen the folder's mode if the row
 * is about that. An accepted package must read back whole and end up with mode 0700; a refused one
 * must give no file and the exact text of path and reason.
 */
#include "casename.h"
#include "fetch/runnablepackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Vellora::openRunnablePackage;

namespace {

const QByteArray kPackage = QByteArrayLiteral("#!/bin/sh\necho installed\n");

// A package folder of the user's in a temporary folder, and what stands in
// it under the package's name.
struct Case
{
    const char* name;
    // Returns void because the ASSERT macros used in the rows need a void function.
    std::function<void(const QString& folder, const QString& package)> prepare;
    // The refusal after the path it names, relative to the folder; empty when
    // the package is opened.
    const char* where;
    // Empty means the package must open; the test picks its branch by this field, not by where.
    const char* reason;
};

// The mode is set by chmod, as the umask would alter one given at creation. The default 0644 has
// no execute bit, so the 0700 found later comes from openRunnablePackage().
bool writePackage(const QString& path, mode_t mode = 0644)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(kPackage) == kPackage.size() && file.flush()
           && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

const Case kCases[] = {
    {"the users own file", [](const QString&, const QString& package) { ASSERT_TRUE(writePackage(package)); }, "", ""},
    {"the users own file in a folder open to all with the sticky bit",
     [](const QString& folder, const QString& package) {
         ASSERT_TRUE(writePackage(package));
         // With the sticky bit others may add files but not rename or remove this one, unlike in
         // the 0777 row below.
         ASSERT_TRUE(setMode(folder, 01777));
     },
     "", ""},
    {"missing", [](const QString&, const QString&) {}, "pkg.sh", "No such file or directory"},
    {"a symbolic link to the users own file",
     [](const QString& folder, const QString& package) {
         ASSERT_TRUE(writePackage(folder + QStringLiteral("/real.sh")));
         ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real.sh"), package));
     },
     "pkg.sh", "a symbolic link"},
    {"a file with a second link",
     [](const QString& folder, const QString& package) {
         ASSERT_TRUE(writePackage(package));
         ASSERT_EQ(::link(QFile::encodeName(package).constData(),
                          QFile::encodeName(folder + QStringLiteral("/second")).constData()),
                   0);
     },
     "pkg.sh", "has more than one link"},
    {"a FIFO nobody writes to",
     [](const QString&, const QString& package) {
         // A plain blocking open for reading would wait here for a writer and hang the test.
         ASSERT_EQ(::mkfifo(QFile::encodeName(package).constData(), 0600), 0);
     },
     "pkg.sh", "not a regular file"},
    {"a directory", [](const QString&, const QString& package) { ASSERT_TRUE(QDir().mkdir(package)); }, "pkg.sh",
     "not a regular file"},
    {"in a folder its group can write",
     [](const QString& folder, const QString& package) {
         ASSERT_TRUE(writePackage(package));
         ASSERT_TRUE(setMode(folder, 0770));
     },
     "", "writable by others"},
    {"in a folder open to all",
     [](const QString& folder, const QString& package) {
         ASSERT_TRUE(writePackage(package));
         ASSERT_TRUE(setMode(folder, 0777));
     },
     "", "writable by others"},
};

class RunnablePackage : public testing::TestWithParam<Case>
{
};

TEST_P(RunnablePackage, OnlyTheUsersOwnFileInFoldersNoOneElseCanWriteIsOpened)
{
    QTemporaryDir root;
    // Symbolic links in the temporary path are resolved first, so that the folder's path equals
    // the one named in a refusal.
    const QString folder = QDir(root.path()).canonicalPath() + QStringLiteral("/account");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(setMode(folder, 0700));
    const QString package = folder + QStringLiteral("/pkg.sh");
    GetParam().prepare(folder, package);

    QString refusal;
    const std::unique_ptr<QFile> opened = openRunnablePackage(package, &refusal);
    const QString where = QString::fromLatin1(GetParam().where);
    if (QByteArray(GetParam().reason).isEmpty()) {
        ASSERT_TRUE(opened) << refusal.toStdString();
        EXPECT_EQ(opened->readAll(), kPackage);
        struct stat status
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(package).constData(), &status), 0);
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        return;
    }
    EXPECT_FALSE(opened);
    // An empty where blames the folder itself, as in "…/account: writable by others"; "pkg.sh"
    // blames the entry in it.
    const QString path = where.isEmpty() ? folder : folder + QLatin1Char('/') + where;
    EXPECT_EQ(refusal, path + QStringLiteral(": ") + QString::fromLatin1(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Table, RunnablePackage, testing::ValuesIn(kCases), CaseNameOf());

}  // namespace
