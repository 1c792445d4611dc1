#pragma once

#include <QString>
#include <QStringList>

namespace Vellora {
class Config;
}

// What the walk over the command line found besides the Config fields it set.
struct CommandLineWalk
{
    bool helpRequested = false;   // a help word was met; the walk stopped there
    QString modeWord;             // the last mode word seen, empty when none
    bool relaunchedCopy = false;  // -re: this run is the relaunched copy
    QString windowIconFile;       // the last -i value, to become the window icon
};

// Examines every element (the program path included) in turn and sets the
// run parameters they name. A value stays an element in its own right, so a
// value that equals a word also acts as that word.
CommandLineWalk walkCommandLine(const QStringList& arguments, Vellora::Config& config);

// The element after the first -config when there is one, else "veclient.cfg".
QString parameterFileName(const QStringList& arguments);

// The arguments of the relaunched copy: this run's without the program path
// and the first -r, with -re appended so that the copy never relaunches.
QStringList relaunchArguments(const QStringList& arguments);
