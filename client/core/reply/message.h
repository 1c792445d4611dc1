#pragma once

#include <QString>

namespace Vellora {

// One message from the update server to the user.
class Message
{
public:
    void setTitle(const QString& title) { m_title = title; }
    QString getTitle() const { return m_title; }

    void setMessage(const QString& message) { m_message = message; }
    QString getMessage() const { return m_message; }

    // Read back through the placeholder resolver only.
    void setLink(const QString& link) { m_link = link; }
    // The message URL fully encoded, then with its placeholders resolved.
    // I/O: with placeholders, reads the settings store and files, makes the
    // download directory and starts uname.
    QString getLink() const;

    void setCode(const QString& code) { m_code = code; }
    QString getCode() const { return m_code; }

    void setOpenExternal(bool openExternal) { m_openExternal = openExternal; }
    bool isOpenExternal() const { return m_openExternal; }

private:
    QString m_title;
    QString m_message;
    QString m_link;
    QString m_code;
    bool m_openExternal = false;
};

}  // namespace Vellora
