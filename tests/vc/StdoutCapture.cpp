/*
 * Points standard output at a temporary file while the object lives; lines() reads back what was
 * printed, skipping empty lines, and the destructor restores the saved descriptor and replays the
 * captured text there.
 */
#include "StdoutCapture.h"

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
    if (!file_.open())
        return;
    // Flushing first keeps earlier buffered output out of the file.
    std::fflush(stdout);
    savedStdout_ = dup(STDOUT_FILENO);
    dup2(file_.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    if (savedStdout_ < 0)
        return;
    std::fflush(stdout);
    dup2(savedStdout_, STDOUT_FILENO);
    close(savedStdout_);
    // What was written meanwhile (the test's own failure messages too) still reaches the log.
    QFile written(file_.fileName());
    if (written.open(QIODevice::ReadOnly)) {
        const QByteArray text = written.readAll();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
    }
}

QStringList StdoutCapture::lines() {
    std::fflush(stdout);
    QFile written(file_.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
