#pragma once

#include <QSettings>
#include <QString>

namespace Vellora {

class Config;

// One parameter file: plain INI for the suffix "cfg", compressed otherwise.
class ParameterFile
{
public:
    // Whether a written file carries the endpoint ("url").
    enum class EndpointKey
    {
        Omitted,
        Written
    };

    explicit ParameterFile(const QString& fileName) : fileName(fileName) {}

    // Sets config's fields of the keys present and leaves the others alone.
    // The file may name a command to start: one that is a link, or that
    // someone else may have written, is not read (false, with the reason).
    bool readInto(Config& config, QString* refusal) const;
    // Replaces the file with config's parameters that are set; full adds the
    // ones only a complete set carries. False, with the reason, when it
    // cannot be written; the old file then stays as it was.
    bool write(const Config& config, bool full, EndpointKey endpoint, QString* error) const;

private:
    const QString fileName;
};

}  // namespace Vellora
