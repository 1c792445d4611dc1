#include "service/capturedoutput.h"

#include "run/filedescriptor.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Vellora {
namespace {

// The absolute path of program, searched once per process for a bare name;
// empty when there is none.
QByteArray resolvedPath(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return QFile::encodeName(program);
    static std::mutex mutex;
    static std::map<QString, QByteArray> found;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = found.find(program);
    if (known != found.end())
        return known->second;
    const QByteArray path = QFile::encodeName(QStandardPaths::findExecutable(program));
    found.emplace(program, path);
    return path;
}

// The null-terminated array of C strings that exec takes, owning its bytes.
class CStringArray
{
public:
    explicit CStringArray(QList<QByteArray> strings) : m_strings(std::move(strings))
    {
        for (QByteArray& string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
    }
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    char* const* get() const { return m_pointers.data(); }

private:
    QList<QByteArray> m_strings;
    std::vector<char*> m_pointers;
};

class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The child's process id, or -1 when it could not be started (exec failures
// included: posix_spawn reports them).
pid_t spawn(const QByteArray& path, const QStringList& arguments, const QProcessEnvironment& environment, int outputFd)
{
    QList<QByteArray> argumentBytes{path};
    for (const QString& argument : arguments)
        argumentBytes += argument.toLocal8Bit();
    QList<QByteArray> environmentBytes;
    for (const QString& variable : environment.toStringList())
        environmentBytes += variable.toLocal8Bit();
    const CStringArray argv(std::move(argumentBytes));
    const CStringArray envp(std::move(environmentBytes));

    // The child starts with no blocked signals and the default SIGPIPE, as a
    // program started from a shell would, whatever the client has set up.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);

    SpawnSetup setup;
    // Standard output first: the pipe may itself sit on descriptor 0 or 2 when
    // the client was started with those closed.
    const bool ready =
        posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO) == 0
        && posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
        && posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0
        && posix_spawnattr_setsigmask(&setup.attributes, &noSignals) == 0
        && posix_spawnattr_setsigdefault(&setup.attributes, &defaultSignals) == 0
        && posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = -1;
    if (!ready || posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes, argv.get(), envp.get()) != 0)
        return -1;
    return pid;
}

std::optional<QByteArray> readToEnd(int fd)
{
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, static_cast<int>(count));
        else if (count == 0)
            return bytes;
        else if (errno != EINTR)
            return std::nullopt;
    }
}

bool endsWithCodeZero(pid_t pid)
{
    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<QByteArray> runCapturingOutput(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& environment)
{
    const QByteArray path = resolvedPath(program);
    if (path.isEmpty())
        return std::nullopt;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);
    const pid_t pid = spawn(path, arguments, environment, writeEnd.get());
    // Only the child may hold the write end, so that reading ends when it does.
    writeEnd.close();
    if (pid < 0)
        return std::nullopt;
    const std::optional<QByteArray> output = readToEnd(readEnd.get());
    // A child still writing after a failed read gets SIGPIPE instead of blocking the wait.
    readEnd.close();
    if (!endsWithCodeZero(pid))
        return std::nullopt;
    return output;
}

}  // namespace Vellora
