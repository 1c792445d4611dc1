#pragma once

#include <QString>

namespace Vellora {

// The move of a run into a copy of the client in a per-key directory under
// the temporary directory, so that an update may replace the installed
// client while the copy runs.
class Relaunch
{
public:
    // key: the hashed API key, which names the directory.
    explicit Relaunch(const QString& key);

    // True when an equal copy of the running client stands in the directory.
    bool saveCopy() const;
    // Starts that copy with this run's arguments, marked as the copy.
    bool startCopy() const;

private:
    QString directory;
    QString program;  // the copy
};

}  // namespace Vellora
