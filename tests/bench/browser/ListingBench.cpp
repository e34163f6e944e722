// Listing a folder of 10,000 entries into the sorted list, beside `ls -lt` on the same folder;
// and 1,000 files moved into a folder row followed by one listing of the shown folder.
#include "BigFolder.h"
#include "Browser/FileOperations.h"
#include "Browser/FileUrls.h"
#include "Browser/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

namespace {

using bench::bigFolder;
constexpr int entryCount = bench::bigFolderEntries;

void listFolderToSortedEntries(benchmark::State& state) {
    const QString folder = bigFolder();
    for (auto _ : state) {
        auto listed = browserfs::listFolder(folder);
        if (!listed || listed.value().size() != entryCount)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}

// The list with each entry's URL string as the view stores them.
void listFolderWithUrlStrings(benchmark::State& state) {
    const QString folder = bigFolder();
    for (auto _ : state) {
        auto listed = browserfs::listFolder(folder);
        QStringList urls;
        urls.reserve(entryCount);
        for (const browserfs::FolderEntry& entry : listed.value())
            urls.push_back(entry.urlString());
        benchmark::DoNotOptimize(urls);
    }
}

// The alternative: std::filesystem's iterator, which caches only the type, so the time and the
// size cost a stat of their own per entry.
void directoryIteratorToSortedEntries(benchmark::State& state) {
    const std::filesystem::path folder = QFile::encodeName(bigFolder()).toStdString();
    struct Entry {
        std::string name;
        bool isDirectory;
        std::uintmax_t size;
        std::filesystem::file_time_type modified;
    };
    for (auto _ : state) {
        std::vector<Entry> entries;
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            std::string name = item.path().filename().string();
            if (name.front() == '.')
                continue;
            const bool isDirectory = item.is_directory();
            entries.push_back({std::move(name), isDirectory, isDirectory ? 0 : item.file_size(),
                               item.last_write_time()});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
        });
        benchmark::DoNotOptimize(entries);
    }
}

// 1,000 dropped files moved into a sub-folder of the shown folder, then the shown folder read
// once (on one file system).
void move1000FilesThenList(benchmark::State& state) {
    QTemporaryDir dir;
    using browserfs::childPath;
    using browserfs::fileNameOf;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString shown = dir.filePath(QStringLiteral("shown"));
    const QString row = childPath(shown, QStringLiteral("Sub"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(outside).removeRecursively();
        QDir(shown).removeRecursively();
        QDir().mkpath(outside);
        QDir().mkpath(row);
        QStringList sources;
        for (int i = 0; i < 1000; ++i) {
            sources << childPath(outside, QStringLiteral("dropped %1.txt").arg(i));
            bench::touchFile(sources.back());
        }
        state.ResumeTiming();
        for (const QString& source : sources) {
            if (!browserfs::moveItem(source, childPath(row, fileNameOf(source))))
                state.SkipWithError("move failed");
        }
        auto listed = browserfs::listFolder(shown);
        benchmark::DoNotOptimize(listed);
    }
}

BENCHMARK(bench::lsLtBigFolder)->Name("lsLt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listFolderToSortedEntries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listFolderWithUrlStrings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(directoryIteratorToSortedEntries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(move1000FilesThenList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
