// The main window: the time to the first shown window, and the task list of a client with
// 1,000 and 10,000 tasks: loading it, and one change of a task applied to the table. Diagnostic
// lines go to /dev/null while a benchmark runs, as when nobody reads the program's output.
#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"
#include "Realm/RealmModels.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/AlertPresenter.h>
#include <client/SyncUser.h>
#include <testing/RecordingAlertPresenter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

appkit::testing::RecordingAlertPresenter alerts;

// Sends standard output to /dev/null for its lifetime.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A new sync user whose one client has `count` tasks, every seventh done and every fifth with a
// deadline; no title was seen before in the process. Returns the client's id.
QString seedClient(int count) {
    static int seeded = 0;
    ++seeded;
    syncclient::SyncUser::setCurrent(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     QStringLiteral("bench@example.com"));
    std::optional<store::Realm> realm = openUserRealm();
    ClientItem client;
    client.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    client.name = QStringLiteral("Client");
    client.index = 1;
    for (int i = 0; i < count; ++i) {
        TaskItem task;
        task.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        task.title = QStringLiteral("Task number %1 of client %2, with a title that wraps")
                         .arg(i)
                         .arg(seeded);
        task.index = i + 1;
        task.done = i % 7 == 0;
        if (i % 5 == 0)
            task.deadLine = QDateTime::currentDateTime().addDays(i % 11 - 3);
        static_cast<void>(client.tasks.append(task)); // unmanaged: cannot fail
    }
    if (!realm->write([&] { return realm->add(client); })) {
        std::fprintf(stderr, "cannot seed the database: %s\n", qPrintable(realm->lastError()));
        std::abort();
    }
    return client.id;
}

void BM_FirstShownWindow(benchmark::State& state) {
    QuietOutput quiet;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MyWindowController> window(MainStoryboard::instantiateInitialController());
        window->resize(1180, 760);
        window->show();
        window->grab();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        window.reset();
        settle();
    }
}
// The first iteration is the program's first window; the later ones reuse what the process has
// loaded already (fonts, images, services).
BENCHMARK(BM_FirstShownWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstShownWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Counts the paint events of task rows.
class RowPaintCounter : public QObject {
public:
    RowPaintCounter() { qApp->installEventFilter(this); }
    ~RowPaintCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<TaskCellView*>(watched))
            ++count;
        return false;
    }
};

struct ShownTaskList {
    explicit ShownTaskList(int count) : clientId(seedClient(count)) {
        vc.resize(1180, 740);
        vc.loadViewIfNeeded();
        vc.show();
        settle();
    }
    ~ShownTaskList() { syncclient::SyncUser::current()->logOut(); }

    QString clientId;
    MainTaskManagementVC vc;
};

// Loads the client's tasks and returns once the table has painted its new rows: the list's first
// notification, the rows' views and the painting all count.
void loadUntilPainted(ShownTaskList& shown, const RowPaintCounter& painted) {
    const int paintsBefore = painted.count;
    shown.vc.loadTasks(shown.clientId, int(SortType::allTasks));
    while (painted.count == paintsBefore)
        QCoreApplication::processEvents();
    settle();
}

void BM_LoadTasks(benchmark::State& state) {
    QuietOutput quiet;
    ShownTaskList shown(static_cast<int>(state.range(0)));
    RowPaintCounter painted;
    for (auto _ : state)
        loadUntilPainted(shown, painted);
    state.counters["rows"] = shown.vc.taskListTableView->numberOfRows();
}
BENCHMARK(BM_LoadTasks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same for a client whose list was never shown in this run: every title is measured anew.
void BM_LoadTasksFirstTime(benchmark::State& state) {
    QuietOutput quiet;
    RowPaintCounter painted;
    std::unique_ptr<ShownTaskList> shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.reset(); // the previous user signs out outside the timing
        shown = std::make_unique<ShownTaskList>(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        loadUntilPainted(*shown, painted);
    }
}
BENCHMARK(BM_LoadTasksFirstTime)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// From the commit of a changed title to the task table showing it.
void BM_TaskUpdateApplied(benchmark::State& state) {
    QuietOutput quiet;
    const int count = static_cast<int>(state.range(0));
    ShownTaskList shown(count);
    shown.vc.loadTasks(shown.clientId, int(SortType::allTasks));
    settle();
    const int row = count / 2;
    const QString taskId = shown.vc.taskItems[row].id;
    int round = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Changed title %1").arg(++round);
        QElapsedTimer timer;
        timer.start();
        updateTaskTitle(taskId, title);
        while (shown.vc.taskItems[row].title != title)
            QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        settle();
    }
}
BENCHMARK(BM_TaskUpdateApplied)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmark's users and databases live in a folder of its own, never in the person's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", data.filePath("config").toUtf8());
    QApplication application(argc, argv);
    appkit::AlertPresenter::setShared(&alerts);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
