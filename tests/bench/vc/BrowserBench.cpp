// The window's file list: a folder of 10,000 entries shown until its rows are painted, beside
// `ls -lt` on the same folder; and 1,000 files dropped on a folder row until the list is read
// again. Diagnostic lines go to /dev/null, as when nobody reads the program's output.
#include "BigFolder.h"
#include "Browser/FileUrls.h"
#include "QuietOutput.h"
#include "VC/MainTaskManagementVC.h"
#include "VcFixture.h"

#include <appkit/AlertPresenter.h>
#include <appkit/TableView.h>
#include <client/SyncUser.h>
#include <testing/RecordingAlertPresenter.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

appkit::testing::RecordingAlertPresenter alerts;

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using bench::bigFolder;
using bench::touchFile;
constexpr int entryCount = bench::bigFolderEntries;

struct ShownWindow {
    ShownWindow() {
        syncclient::SyncUser::setCurrent(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                         QStringLiteral("bench@example.com"));
        vc.resize(1180, 740);
        vc.loadViewIfNeeded();
        vc.show();
        settle();
        while (alerts.answer(1001)) {
        }
    }
    ~ShownWindow() { syncclient::SyncUser::current()->logOut(); }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    VcFixture::Controller vc;
};

// From showing the folder to its first rows laid out and painted.
void BM_ShowFolderInFileList(benchmark::State& state) {
    const QUrl folder = QUrl::fromLocalFile(bigFolder() + QLatin1Char('/'));
    QuietOutput quiet;
    ShownWindow shown;
    for (auto _ : state) {
        shown.vc.setSelectedFolder(folder);
        settle();
        shown.vc.workspaceTableView->viewport()->grab();
        if (shown.vc.workspaceTableView->numberOfRows() != entryCount)
            state.SkipWithError("listing failed");
    }
}

// 1,000 files from outside dropped on a folder row of the shown folder, to the list read again.
void BM_Drop1000FilesOnFolderRow(benchmark::State& state) {
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString shownFolder = dir.filePath(QStringLiteral("shown"));
    QuietOutput quiet;
    ShownWindow shown;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(outside).removeRecursively();
        QDir(shownFolder).removeRecursively();
        QDir().mkpath(outside);
        QDir().mkpath(shownFolder + QStringLiteral("/Sub"));
        QList<QUrl> urls;
        for (int i = 0; i < 1000; ++i) {
            const QString path = outside + QStringLiteral("/dropped %1.txt").arg(i);
            touchFile(path);
            urls << QUrl::fromLocalFile(path);
        }
        shown.vc.setSelectedFolder(QUrl::fromLocalFile(shownFolder + QLatin1Char('/')));
        settle();
        QMimeData data;
        data.setUrls(urls);
        state.ResumeTiming();
        if (!shown.vc.acceptDrop(*shown.vc.workspaceTableView, data, 0, appkit::DropPosition::On))
            state.SkipWithError("drop refused");
        settle();
        state.PauseTiming();
        if (QDir(shownFolder + QStringLiteral("/Sub")).count() != 1002)
            state.SkipWithError("files not moved");
        state.ResumeTiming();
    }
}

BENCHMARK(bench::lsLtBigFolder)->Name("BM_LsLt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFolderInFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Drop1000FilesOnFolderRow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    appkit::AlertPresenter::setShared(&alerts);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    appkit::AlertPresenter::setShared(nullptr);
    return 0;
}
