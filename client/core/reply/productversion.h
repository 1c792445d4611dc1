#pragma once

#include <QString>

namespace Vellora {

// One version of a product: the one asked about, or the one an update leads to.
class ProductVersion
{
public:
    void setName(const QString& name) { m_name = name; }
    QString getName() const { return m_name; }

    void setCode(const QString& code) { m_code = code; }
    QString getCode() const { return m_code; }

    void setVersion(const QString& version) { m_version = version; }
    QString getVersion() const { return m_version; }

private:
    QString m_name;
    QString m_code;
    QString m_version;
};

}  // namespace Vellora
