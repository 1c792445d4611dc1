#pragma once

#include "reply/productversion.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace Vellora {

// One update package offered by the server, with its install command.
class Update
{
public:
    // The server's type number as is: any int converts without loss. The
    // types the client gives a meaning to:
    enum UpdateType : int
    {
        // A single-mode run ends as soon as its command does, without a
        // result window.
        kEndsRunAtOnce = 1,
        // Brings the product to the update's target version, which the store
        // then records as the product's version.
        kNewVersion = 2,
    };

    void setTitle(const QString& title) { m_title = title; }
    QString getTitle() const { return m_title; }

    void setDescription(const QString& description) { m_description = description; }
    QString getDescription() const { return m_description; }

    // Read back through the placeholder resolver only.
    void setDownloadLink(const QString& link)
    {
        m_downloadLink = link;
        m_keptLink.reset();
    }
    // The package URL with its placeholders resolved, then fully encoded.
    // I/O: with placeholders, reads the settings store and files, makes the
    // download directory and starts uname.
    QString getDownloadLink() const;
    // Resolves the link now, for this copy and the copies made from it, which
    // take it from there: for one update whose download, install and record
    // each ask for it.
    void keepResolvedLink();

    void setCommand(const QString& command) { m_command = command; }
    QString getCommand() const { return m_command; }

    void setCommandLine(const QString& commandLine) { m_commandLine = commandLine; }
    QString getCommandLine() const { return m_commandLine; }

    void setCode(const QString& code) { m_code = code; }
    QString getCode() const { return m_code; }

    void setChecksum(const QString& checksum) { m_checksum = checksum; }
    QString getChecksum() const { return m_checksum; }

    void setChecksumAlg(const QString& algorithm) { m_checksumAlg = algorithm; }
    QString getChecksumAlg() const { return m_checksumAlg; }

    void setSignature(const QString& signature) { m_signature = signature; }
    QString getSignature() const { return m_signature; }

    // A text shown as the server wrote it, not a number.
    void setFileSize(const QString& fileSize) { m_fileSize = fileSize; }
    QString getFileSize() const { return m_fileSize; }

    void setType(int type) { m_type = type; }
    int getType() const { return m_type; }
    UpdateType getTypeEnum() const { return static_cast<UpdateType>(m_type); }

    void setRequiresAdmin(bool requiresAdmin) { m_requiresAdmin = requiresAdmin; }
    bool isAdminRequired() const { return m_requiresAdmin; }

    void setMandatory(bool mandatory) { m_mandatory = mandatory; }
    bool isMandatory() const { return m_mandatory; }

    void setTargetVersion(const ProductVersion& target) { m_target = target; }
    ProductVersion getTargetVersion() const { return m_target; }

private:
    QString m_title;
    QString m_description;
    QString m_downloadLink;
    std::optional<QString> m_keptLink;  // from keepResolvedLink
    QString m_command;
    QString m_commandLine;
    QString m_code;
    QString m_checksum;
    QString m_checksumAlg;
    QString m_signature;
    QString m_fileSize;
    int m_type = kEndsRunAtOnce;
    bool m_requiresAdmin = false;
    bool m_mandatory = false;
    ProductVersion m_target;
};

}  // namespace Vellora

// Kept as item data of the update trees.
Q_DECLARE_METATYPE(Vellora::Update)
