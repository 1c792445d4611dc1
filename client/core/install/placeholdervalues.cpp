#include "install/placeholdervalues.h"

#include "parameters/clientinfo.h"
#include "parameters/config.h"
#include "parameters/initext.h"
#include "fetch/localfile.h"
#include "service/osdetection.h"
#include "store/settings.h"
#include "run/trustedfile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace Vellora::Placeholders {
namespace {

// Far above any settings file an install command may name.
constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

// The file is named by the server: only a small regular file that no one
// else can have written is read (a system file may well be reached through a
// link), and only as text, by our own INI reader (the native format on Linux is INI too),
// since the settings library would deserialise a value such as "@Variant(...)".
QString readSettingsFile(const QString& file, const QString& key, QSettings::Format)
{
    // Looked up as the settings library looks up a key: without empty groups.
    const QString normalizedKey = key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    const std::optional<QByteArray> contents = readTrustedFile(file, kMaxSettingsFileSize, FinalLink::Followed);
    if (normalizedKey.isEmpty() || !contents)
        return QString();
    const QStringList pieces = readIniText(*contents).values.value(normalizedKey);
    // A list, split at unquoted commas, gave no text through the settings library either.
    return pieces.size() == 1 ? pieces.first() : QString();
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
    const SystemValues system = currentSystemValues();
    values.os = system.os;
    values.arch = system.arch;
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
    values.file = LocalFile::getPackageLocation(update);
    const QFileInfo file(values.file);
    values.fileSize = QString::number(file.isFile() ? file.size() : 0);
    values.fileName = file.fileName();
    values.fileExtension = file.completeSuffix();
    return values;
}

}  // namespace Vellora::Placeholders
