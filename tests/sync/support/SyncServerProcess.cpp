/*
 * Runs a sync server as a child process in a temporary directory that holds its TLS files, data
 * and log, and controls it with signals sent to its PID. The constructor prepares the tls
 * directory. start() launches the server with the data, certificate, key and port arguments plus
 * the extra ones, then waits for the start line in the log; the address and port found there are
 * reused by later starts. The queries and signals do nothing, or give 0, when no process is
 * running.
 */
#include "SyncServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace synctest {

SyncServerProcess::SyncServerProcess(QStringList extraArguments)
    : dir_(QDir::home().filePath("sync-server-XXXXXX")),
      extraArguments_(std::move(extraArguments)) {
    // execute blocks until the tool exits, so the tls files exist before any start.
    QProcess::execute(QStringLiteral(CORV_MAKE_SYNC_CERT), {dir_.filePath("tls")});
}

SyncServerProcess::~SyncServerProcess() {
    stop();
}

QByteArray SyncServerProcess::caPem() const {
    QFile file(caFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SyncServerProcess::log() const {
    QFile file(dir_.filePath("server.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

long SyncServerProcess::memoryStatus(const char* field) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (process_.state() == QProcess::NotRunning || !status.open(QIODevice::ReadOnly))
        return 0;
    // Example: "VmRSS:   123456 kB" gives 123456; a field that is absent gives an empty capture
    // and so 0.
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(field));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLong();
}

bool SyncServerProcess::start() {
    // The log is appended across runs, so only text past this length can hold this run's start
    // line.
    const qsizetype logged = log().size();
    process_.setStandardOutputFile(QProcess::nullDevice());
    // A file, not a pipe: nobody has to keep reading it for the server to run.
    process_.setStandardErrorFile(dir_.filePath("server.log"), QIODevice::Append);
    QStringList arguments{"--data", dataDir(),
                          "--cert", dir_.filePath("tls/server.pem"),
                          "--key",  dir_.filePath("tls/server.key"),
                          "--port", QString::number(port_)};
    // Copied into the lambda, which runs in the child before exec; a limit of 0 or less keeps the
    // limits the child inherits.
    const long limit = openFileLimit_;
    process_.setChildProcessModifier([limit] {
        if (limit > 0) {
            const rlimit files{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    });
    process_.start(QStringLiteral(CORV_SYNC_SERVER_EXE), arguments + extraArguments_);
    if (!process_.waitForStarted(5000))
        return false;
    // Woken by each write to the log and by the end of the process itself, so
    // a server that refuses to start is noticed as soon as it stops.
    const int exited =
        static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process_.processId()), 0));
    const int logWritten = ::inotify_init1(IN_CLOEXEC);
    // A descriptor that failed is -1, which poll ignores, so the wait falls back on the other one
    // and the deadline.
    if (logWritten >= 0)
        ::inotify_add_watch(logWritten, dir_.filePath("server.log").toLocal8Bit().constData(),
                            IN_MODIFY);
    static const QRegularExpression started(QStringLiteral("started on ([0-9.]+):(\\d+)"));
    QDeadlineTimer deadline(10000);
    bool running = true;
    bool found = false;
    for (;;) {
        const auto match = started.match(log().mid(logged));
        if (match.hasMatch()) {
            address_ = match.captured(1);
            port_ = match.captured(2).toInt();
            found = true;
            break;
        }
        if (!running || deadline.hasExpired())
            break;
        pollfd waits[] = {{exited, POLLIN, 0}, {logWritten, POLLIN, 0}};
        if (::poll(waits, 2, static_cast<int>(deadline.remainingTime())) < 0 && errno != EINTR)
            break;
        if (waits[0].revents & POLLIN)
            running = false; // the log is read once more: it may hold the start line
        if (waits[1].revents & POLLIN) {
            // Drains the queued events; otherwise the descriptor stays readable and poll returns
            // at once on every pass.
            char events[4096];
            [[maybe_unused]] const auto ignored = ::read(logWritten, events, sizeof events);
        }
    }
    for (const int fd : {exited, logWritten})
        if (fd >= 0)
            ::close(fd);
    // The process has ended; this gives QProcess a moment to notice and update its state.
    if (!running)
        process_.waitForFinished(1000);
    return found;
}

int SyncServerProcess::openFiles() const {
    if (process_.state() == QProcess::NotRunning)
        return 0;
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(process_.processId()))
                   .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

int SyncServerProcess::freeDescriptors() const {
    if (process_.state() == QProcess::NotRunning || openFileLimit_ <= 0)
        return 0;
    const QStringList open = QDir(QStringLiteral("/proc/%1/fd").arg(process_.processId()))
                                 .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    // Only descriptors numbered below the limit use its room. With limit 64 and descriptors 0 to 9
    // plus 100 open, 10 count and the result is 54.
    return int(openFileLimit_ - std::count_if(open.begin(), open.end(), [this](const QString& fd) {
                   return fd.toLong() < openFileLimit_;
               }));
}

void SyncServerProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // SIGTERM goes straight to the PID; a server still running after 10 s is killed.
    if (!process_.waitForFinished(10000))
        kill();
}

void SyncServerProcess::kill() {
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
}

void SyncServerProcess::pause() {
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
}

void SyncServerProcess::resume() {
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

} // namespace synctest
