/*
 * Gathers the values that placeholders may stand for into plain structs: one set for the client
 * and its machine, one for a given update. Each call reads the state of that moment and keeps
 * nothing for the next. The general set also carries readSettingsFile as a function, so a settings
 * file is opened only when that function is called, not while the set is filled.
 */
#include "placeholdervalues.h"

#include "clientinfo.h"
#include "config.h"
#include "localfile.h"
#include "osdetection.h"
#include "regularfile.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryFile>

namespace Vellora::Placeholders {
namespace {

// Far above any settings file an install command may name.
constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

// The file is named by the server: only a small regular file is read, and
// the settings library is given a private copy of it, never the name.
QString readSettingsFile(const QString& file, const QString& key, QSettings::Format format)
{
    const std::optional<QByteArray> contents = readSmallRegularFile(file, kMaxSettingsFileSize);
    // Outlives the QSettings below, which is a temporary of the return statement; the copy is
    // removed after that.
    QTemporaryFile copy;
    // The flush is needed because QSettings opens the copy by name and would miss bytes still held
    // in this object's buffer. A file that is refused or cannot be copied reads as an empty
    // string, just as a missing key does.
    if (!contents || !copy.open() || copy.write(*contents) != contents->size() || !copy.flush())
        return QString();
    return QSettings(copy.fileName(), format).value(key).toString();
}

}  // namespace

GeneralValues currentGeneralValues()
{
    const Config* config = Config::Instance();
    GeneralValues values;
    values.downloadPath = LocalFile::getDownloadPath();
    values.clientPath = Settings().getCurrentClientDir();
    values.workPath = QDir::currentPath();
    values.version = QStringLiteral("%1.%2").arg(ClientInfo::kMajor).arg(ClientInfo::kMinor);
    values.language = config->getLanguage();
    values.os = OSDetection::getOS();
    values.arch = OSDetection::getArch();
    values.custom = config->getCustomRequestValue();
    values.environment = QProcessEnvironment::systemEnvironment().toStringList();
    values.readSetting = readSettingsFile;
    return values;
}

UpdateValues currentUpdateValues(const Update& update)
{
    UpdateValues values;
    values.code = update.getCode();
    values.link = update.getDownloadLink();
    values.size = update.getFileSize();
    values.targetVersion = update.getTargetVersion().getVersion();
    values.targetCode = update.getTargetVersion().getCode();
    values.type = QString::number(update.getType());
    // Built from the resolved link, so values.link must be set first.
    values.file = LocalFile::getDownloadLocation(values.link);
    const QFileInfo file(values.file);
    // A package not yet downloaded, or a folder of that name, counts as 0 bytes.
    values.fileSize = QString::number(file.isFile() ? file.size() : 0);
    values.fileName = file.fileName();
    // Everything after the first dot: setup.tar.gz gives tar.gz, not gz.
    values.fileExtension = file.completeSuffix();
    return values;
}

}  // namespace Vellora::Placeholders
