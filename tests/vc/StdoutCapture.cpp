#include "StdoutCapture.h"

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
    if (!file_.open())
        return;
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
}

QStringList StdoutCapture::lines() {
    std::fflush(stdout);
    QFile written(file_.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
