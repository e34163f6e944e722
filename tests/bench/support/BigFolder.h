#pragma once

// The folder the listing benchmarks read, and `ls -lt` on it as their baseline.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

constexpr int bigFolderEntries = 10'000;

// A new one-byte file; aborts when it cannot be made, as a benchmark without it means nothing.
inline void touchFile(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "x", 1) != 1)
        std::abort();
    close(fd);
}

// One folder per process: 9,000 files and 1,000 folders, each with its own modification time.
inline QString bigFolder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        for (int i = 0; i < bigFolderEntries; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("entry %1%2").arg(i).arg(i % 10 == 0 ? "" : ".txt"));
            if (i % 10 == 0) {
                if (mkdir(QFile::encodeName(path).constData(), 0755) != 0)
                    std::abort();
            } else {
                touchFile(path);
            }
            const timespec times[2] = {{1'700'000'000 + i, 0},
                                       {1'700'000'000 + (i * 7919) % bigFolderEntries, 0}};
            utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

// The baseline: `ls -lt` on the big folder, its output thrown away.
inline void lsLtBigFolder(benchmark::State& state) {
    const QByteArray folder = QFile::encodeName(bigFolder());
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("ls"), const_cast<char*>("-lt"),
                        const_cast<char*>(folder.constData()), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawnp(&child, "ls", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            state.SkipWithError("ls -lt failed");
    }
}

} // namespace bench
