// The main window: the time to the first shown window, the task list of a client with 1,000 and
// 10,000 tasks (loading it, one change of a task applied to the table, a task dragged from the
// bottom to the top, and the user's actions on a task of the 10,000: a memo keystroke and its
// save, the done toggle, a deadline, each to the repainted view), and a search over 10,000 tasks.
// Diagnostic lines go to /dev/null while a benchmark runs, as when nobody reads the program's
// output.
#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"
#include "QuietOutput.h"
#include "Realm/RealmModels.h"
#include "VC/DatePicker.h"
#include "VC/MainTaskManagementVC.h"
#include "VcFixture.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusTabButton.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/AlertPresenter.h>
#include <appkit/TableView.h>
#include <client/SyncUser.h>
#include <testing/RecordingAlertPresenter.h>
#include <testing/RecordingSounds.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A benchmark of a failed write would measure nothing: stop at once.
void mustStore(const DataChange& change) {
    if (!change) {
        std::fprintf(stderr, "benchmark: a write to the database failed\n");
        std::abort();
    }
}

appkit::testing::RecordingAlertPresenter alerts;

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
    // Counts the paints of `watched` instead when given.
    explicit RowPaintCounter(QObject* watched = nullptr) : watched_(watched) {
        qApp->installEventFilter(this);
    }
    ~RowPaintCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            (watched_ ? watched == watched_ : qobject_cast<TaskCellView*>(watched) != nullptr))
            ++count;
        return false;
    }

private:
    QObject* watched_;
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
    VcFixture::Controller vc;
};

// Runs the event loop until `painted` has counted a paint more than `paintsBefore`.
void waitUntilPainted(const RowPaintCounter& painted, int paintsBefore) {
    while (painted.count == paintsBefore)
        QCoreApplication::processEvents();
}

// One iteration's time: from `act` to the next paint `painted` counts; the events left after the
// paint are handled outside the time.
template <typename Act>
void timeUntilPainted(benchmark::State& state, const RowPaintCounter& painted, Act act) {
    QElapsedTimer timer;
    timer.start();
    const int paintsBefore = painted.count;
    act();
    waitUntilPainted(painted, paintsBefore);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    settle();
}

// Sounds recorded instead of played while it lives.
class SilentSounds {
public:
    SilentSounds() : before_(appkit::Sounds::setShared(&sounds_)) {}
    ~SilentSounds() { appkit::Sounds::setShared(before_); }
    SilentSounds(const SilentSounds&) = delete;
    SilentSounds& operator=(const SilentSounds&) = delete;

private:
    appkit::testing::RecordingSounds sounds_;
    appkit::Sounds* before_;
};

// Loads the client's tasks and returns once the table has painted its new rows: the list's first
// notification, the rows' views and the painting all count.
void loadUntilPainted(ShownTaskList& shown, const RowPaintCounter& painted) {
    const int paintsBefore = painted.count;
    shown.vc.loadTasks(shown.clientId, SortType::allTasks);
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
    shown.vc.loadTasks(shown.clientId, SortType::allTasks);
    settle();
    const int row = count / 2;
    const QString taskId = shown.vc.taskItems[row].id;
    int round = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Changed title %1").arg(++round);
        QElapsedTimer timer;
        timer.start();
        mustStore(updateTaskTitle(taskId, title));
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

// The writing of the seeded titles and memos, and the word searched for in it.
enum class Script { ascii = 0, accented = 1, japanese = 2 };

// A new sync user with `count` tasks spread over 20 clients; titles and memos of everyday
// length, and one task in `hitEvery` whose memo names an invoice. Accented text holds accented
// letters, which are compared in their composed form; Japanese text (a Japanese user's list) has
// no letters that fold.
void seedSearchableTasks(int count, int hitEvery, Script script) {
    syncclient::SyncUser::setCurrent(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     QStringLiteral("bench@example.com"));
    std::optional<store::Realm> realm = openUserRealm();
    QString memo =
        QStringLiteral(
            "Call the printer about the proofs before Thursday. The client wants the blue version "
            "of the cover and a second round of corrections on pages 4 to 9; send the files to the "
            "studio once approved and keep the old layouts in the archive folder.") +
        (script == Script::accented
             ? QStringLiteral(" Caf\u00e9 cr\u00e8me, M\u00fcller & So\u0308hne.")
             : QString());
    QString titlePrefix = script == Script::accented
                              ? QStringLiteral("Pr\u00e9pare the brochure layout")
                              : QStringLiteral("Prepare the brochure layout");
    QString invoice = QStringLiteral("Invoice sent. ");
    if (script == Script::japanese) {
        memo = QStringLiteral(
            "木曜日までに校正刷りの件で印刷所に電話する。クライアントは表紙を青い版にしたいとのこと"
            "で、4〜9ページの修正をもう一回行う。承認されたらデータをスタジオに送り、古いレイアウト"
            "はアーカイブのフォルダに保管しておくこと。");
        titlePrefix = QStringLiteral("パンフレットのレイアウトを準備する");
        invoice = QStringLiteral("請求書を送付済み。");
    }
    constexpr int clients = 20;
    const bool seeded = bool(realm->write([&] {
        bool stored = true;
        for (int c = 0; c < clients && stored; ++c) {
            ClientItem client;
            client.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            client.name = QStringLiteral("Client %1").arg(c);
            client.index = c + 1;
            for (int i = c; i < count; i += clients) {
                TaskItem task;
                task.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                task.title = QStringLiteral("%1, round %2").arg(titlePrefix).arg(i);
                if (script == Script::japanese)
                    task.title = QStringLiteral("%1（第%2回）").arg(titlePrefix).arg(i);
                task.memo = i % hitEvery == 0 ? invoice + memo : memo;
                task.index = i + 1;
                task.done = i % 7 == 0;
                stored = stored && client.tasks.append(task);
            }
            stored = stored && realm->add(client);
        }
        return stored;
    }));
    if (!seeded) {
        std::fprintf(stderr, "benchmark: seeding the tasks failed\n");
        std::abort();
    }
}

// From the call of the search to the result table with its rows laid out.
void BM_SearchTasks(benchmark::State& state) {
    QuietOutput quiet;
    const int count = static_cast<int>(state.range(0));
    const auto script = static_cast<Script>(state.range(2));
    seedSearchableTasks(count, static_cast<int>(state.range(1)), script);
    const QString keyword =
        script == Script::japanese ? QStringLiteral("請求書") : QStringLiteral("invoice");
    VcFixture::Controller vc;
    vc.resize(1180, 740);
    vc.loadViewIfNeeded();
    vc.show();
    settle();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        vc.searchTasks(keyword);
        settle();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["hits"] = static_cast<double>(vc.searchTaskItems.size());
    syncclient::SyncUser::current()->logOut();
}
BENCHMARK(BM_SearchTasks)
    ->Args({10000, 100, int(Script::ascii)})
    ->Args({10000, 10, int(Script::ascii)})
    ->Args({10000, 100, int(Script::accented)})
    ->Args({10000, 100, int(Script::japanese)})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Drops the last task of the list above the first: the time until the new order is stored
// (counter "stored_ms") and until the list has painted it (the iteration's time).
void BM_DropLastTaskToTheTop(benchmark::State& state) {
    QuietOutput quiet;
    const int count = static_cast<int>(state.range(0));
    ShownTaskList shown(count);
    RowPaintCounter painted;
    loadUntilPainted(shown, painted);
    appkit::TableView& table = *shown.vc.taskListTableView;
    double storedTotal = 0;
    for (auto _ : state) {
        QMimeData data;
        shown.vc.writeRows(table, {count - 1}, data);
        const QString moved = shown.vc.taskItems.back().id;
        const int paintsBefore = painted.count;
        QElapsedTimer timer;
        timer.start();
        shown.vc.acceptDrop(table, data, 0, appkit::DropPosition::Above);
        storedTotal += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        while (shown.vc.taskItems.front().id != moved || painted.count == paintsBefore)
            QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        settle();
    }
    state.counters["stored_ms"] = storedTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DropLastTaskToTheTop)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
// The client chosen, its whole list under "ALL" and its first task chosen, as the user leaves
// them before working on the task.
void chooseFirstTask(ShownTaskList& shown) {
    shown.vc.loadClients();
    settle();
    shown.vc.clientListTableView->selectRow(0);
    shown.vc.tabAllBtn->click();
    shown.vc.taskListTableView->selectRow(0);
    settle();
}

// One key typed into the memo, to the memo painted with it.
void BM_MemoKeystroke(benchmark::State& state) {
    QuietOutput quiet;
    ShownTaskList shown(static_cast<int>(state.range(0)));
    chooseFirstTask(shown);
    RowPaintCounter painted(shown.vc.noteTextView->viewport());
    for (auto _ : state) {
        timeUntilPainted(state, painted, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(shown.vc.noteTextView, &press);
        });
    }
    shown.vc.memoTypingTimer->stop();
}
BENCHMARK(BM_MemoKeystroke)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The memo's write when the typing pauses, to the task's row repainted from the stored task.
void BM_MemoSaved(benchmark::State& state) {
    QuietOutput quiet;
    ShownTaskList shown(static_cast<int>(state.range(0)));
    chooseFirstTask(shown);
    RowPaintCounter painted;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.vc.noteTextView->setPlainText(QStringLiteral("memo %1").arg(++round));
        state.ResumeTiming();
        timeUntilPainted(state, painted, [&] { shown.vc.saveMemo(); });
    }
}
BENCHMARK(BM_MemoSaved)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The done button, to the task's row repainted with its new state.
void BM_DoneToggle(benchmark::State& state) {
    QuietOutput quiet;
    SilentSounds sounds;
    ShownTaskList shown(static_cast<int>(state.range(0)));
    chooseFirstTask(shown);
    RowPaintCounter painted;
    for (auto _ : state) {
        timeUntilPainted(state, painted,
                         [&] { shown.vc.headerButtonClicked(int(PanelButtonId::toggleDone)); });
    }
}
BENCHMARK(BM_DoneToggle)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Set" in the date picker, to the task's row repainted with the deadline.
void BM_DeadlineSet(benchmark::State& state) {
    QuietOutput quiet;
    SilentSounds sounds;
    ShownTaskList shown(static_cast<int>(state.range(0)));
    chooseFirstTask(shown);
    RowPaintCounter painted;
    int round = 0;
    for (auto _ : state) {
        shown.vc.headerButtonClicked(int(PanelButtonId::showDatePicker));
        shown.vc.datePicker->setDateValue(
            QDateTime(QDate::currentDate().addDays(++round % 20 - 5), QTime(17, 0)));
        timeUntilPainted(state, painted,
                         [&] { shown.vc.headerButtonClicked(int(PanelButtonId::setDeadline)); });
    }
}
BENCHMARK(BM_DeadlineSet)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
