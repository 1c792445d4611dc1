#pragma once

#include <QString>

namespace Vellora {

// The product named in the server's reply.
class Product
{
public:
    void setName(const QString& name) { m_name = name; }
    QString getName() const { return m_name; }

    void setCode(const QString& code) { m_code = code; }
    QString getCode() const { return m_code; }

    void setIconUrl(const QString& url) { m_iconUrl = url; }
    QString getIconUrl() const { return m_iconUrl; }
    // Where the downloaded icon is kept: the file recorded for the product's
    // code when its download ended, else where the next download puts it.
    // I/O: reads the settings store and makes the download directory.
    QString getLocalIcon() const;

private:
    QString m_name;
    QString m_code;
    QString m_iconUrl;
};

}  // namespace Vellora
