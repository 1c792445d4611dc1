/*
 * Holds the process-wide run parameters and hands their file reading and writing to ParameterFile.
 * The hashed key and the fallback language are worked out at each call, so they follow later
 * changes to the fields.
 */
#include "parameters/config.h"

#include "parameters/parameterfile.h"

#include <QCryptographicHash>
#include <QLocale>

namespace Vellora {

Config* Config::m_pInstance = nullptr;

Config* Config::Instance()
{
    if (!m_pInstance)
        m_pInstance = new Config;
    return m_pInstance;
}

bool Config::getParametersFromFile(const QString& fileName, QString* refusal)
{
    return ParameterFile(fileName).readInto(*this, refusal);
}

bool Config::setParametersToFile(const QString& fileName, bool full, QString* error) const
{
    return ParameterFile(fileName).write(*this, full, ParameterFile::EndpointKey::Omitted, error);
}

bool Config::setMessageRunParametersToFile(const QString& fileName) const
{
    // The short set leaves out the command, the splash screen and four flags.
    return ParameterFile(fileName).write(*this, false, ParameterFile::EndpointKey::Written, nullptr);
}

QString Config::getKeyHashed() const
{
    // Characters outside Latin-1 become '?', as the stored areas expect.
    const QByteArray digest = QCryptographicHash::hash(m_key.toLatin1(), QCryptographicHash::Md5);
    // The result has 32 lowercase hex digits, even for an empty key.
    return QString::fromLatin1(digest.toHex());
}

QString Config::getLanguage() const
{
    return m_language.isEmpty() ? QLocale::system().name() : m_language;
}

void Config::clear()
{
    m_updates.clear();
    m_messages.clear();
    m_configurations.clear();
}

}  // namespace Vellora
