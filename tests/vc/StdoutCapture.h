#pragma once

#include <QStringList>
#include <QTemporaryFile>

// Collects what the program writes on standard output (its diagnostic lines) while it lives,
// and passes it on when it ends.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // The lines written so far.
    QStringList lines();

private:
    QTemporaryFile file_;
    int savedStdout_ = -1;
};
