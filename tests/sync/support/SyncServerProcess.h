#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace synctest {

// A corv-sync-server of the test's own on 127.0.0.1 with a certificate
// authority made for it at test time. Stopped by PID when destroyed.
class SyncServerProcess {
public:
    explicit SyncServerProcess(QStringList extraArguments = {});
    ~SyncServerProcess();
    SyncServerProcess(const SyncServerProcess&) = delete;
    SyncServerProcess& operator=(const SyncServerProcess&) = delete;

    // Starts the server (on a free port the first time, on the same port
    // again after stop or kill) and waits for its start line.
    bool start();
    // SIGTERM, then waits for the process to end.
    void stop();
    // SIGKILL: the crash of the server machine's process.
    void kill();
    // SIGSTOP and SIGCONT: a server that holds its answers until resumed.
    void pause();
    void resume();

    // The limit of open files (soft and hard) of the process from its next start; 0: inherited.
    void setOpenFileLimit(long files) { openFileLimit_ = files; }
    // The files the running server has open.
    int openFiles() const;
    // How many more it may open under the limit set (descriptors it inherited above the limit
    // take no room below it).
    int freeDescriptors() const;

    int port() const { return port_; }
    // The address and port the server listens on (127.0.0.1 unless --host).
    QString host() const { return QStringLiteral("%1:%2").arg(address_).arg(port_); }
    QString baseUrl() const { return QStringLiteral("https://") + host(); }
    QString caFile() const { return dir_.filePath("tls/ca.pem"); }
    QByteArray caPem() const;
    QString dataDir() const { return dir_.filePath("data"); }
    // Everything the server logged so far.
    QString log() const;
    // The server's resident memory in KiB, now and at its peak (0 when it is
    // not running).
    long residentKilobytes() const { return memoryStatus("VmRSS"); }
    long peakResidentKilobytes() const { return memoryStatus("VmHWM"); }

private:
    long memoryStatus(const char* field) const;

    QTemporaryDir dir_;
    QStringList extraArguments_;
    QProcess process_;
    int port_ = 0;
    long openFileLimit_ = 0;
    QString address_;
};

} // namespace synctest
