#include "placeholdervalues.h"

#include "clientinfo.h"
#include "config.h"
#include "localfile.h"
#include "osdetection.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace Vellora::Placeholders {
namespace {

QString readSettingsFile(const QString& file, const QString& key, QSettings::Format format)
{
    return QSettings(file, format).value(key).toString();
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
    values.file = LocalFile::getDownloadLocation(values.link);
    const QFileInfo file(values.file);
    values.fileSize = QString::number(file.isFile() ? file.size() : 0);
    values.fileName = file.fileName();
    values.fileExtension = file.completeSuffix();
    return values;
}

}  // namespace Vellora::Placeholders
