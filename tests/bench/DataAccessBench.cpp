// Each data-access function against the same work done with prepared statements on raw SQLite
// (the floor), on a database of 10,000 tasks over 100 clients; and the update notification of a
// live 10,000-row result after one field change.
//
//   build/tests/bench/bench_data_access > /dev/null 2>&1 --benchmark_out=bench.json
//   (the functions print their diagnostic lines on standard output)
#include "Realm/RealmModels.h"

#include <client/SyncUser.h>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A benchmark of a failed write would measure nothing: stop at once.
void mustStore(const DataChange& change) {
    // A DataChange that converts to false marks a failed write; abort ends the whole run rather
    // than letting timings of failed writes be reported.
    if (!change) {
        std::fprintf(stderr, "benchmark: a write to the database failed\n");
        std::abort();
    }
}

// Each task t goes to client t % kClients, so every client owns kTasks / kClients = 100 tasks.
constexpr int kClients = 100;
constexpr int kTasks = 10000;

// Filled by populate(): ids in creation order, each task's done flag at the same position as its
// id in taskIds, and a SQLite connection of its own on the store's file for the floor
// measurements.
struct Dataset {
    std::vector<QString> clientIds;
    std::vector<QString> taskIds;
    std::vector<bool> taskDone;
    sqlite3* raw = nullptr;
};

Dataset& dataset() {
    // One instance for the whole process, filled once before any benchmark runs.
    static Dataset data;
    return data;
}

void populate() {
    Dataset& data = dataset();
    // The file path opened raw at the end comes from this same current user's configuration.
    syncclient::SyncUser::setCurrent(QStringLiteral("bench"), QStringLiteral("bench@example.com"));
    // Clients go through createClient itself, before and outside the bulk transaction below.
    for (int c = 0; c < kClients; ++c)
        data.clientIds.push_back(createClient(QStringLiteral("Client %1").arg(c))->id);
    std::optional<store::Realm> realm = openUserRealm();
    // One transaction for the bulk load; the functions themselves are measured below.
    const bool loaded = realm->write([&] {
        for (int t = 0; t < kTasks; ++t) {
            TaskItem task;
            // Uppercase ids without braces, the same form the floor benchmarks generate for their
            // inserts.
            task.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            task.title = QStringLiteral("Task %1").arg(t);
            // Indexes run 1 to kTasks; every third task (t = 0, 3, 6, …) is done; every fifth gets
            // a deadline t % 40 - 10 days from now, between 10 days past and 29 ahead, e.g. t = 5
            // and t = 45 both give -5.
            task.index = t + 1;
            task.done = t % 3 == 0;
            if (t % 5 == 0)
                task.deadLine = QDateTime::currentDateTime().addDays(t % 40 - 10);
            // Any failed add or append stops the loop by returning false from the lambda.
            if (!realm->add(task))
                return false;
            // The owning client is looked up by id inside the transaction: task 0 goes to client
            // 0, task 101 to client 1.
            ClientItem client = realm->objects<ClientItem>()
                                    .filter("id = %@", data.clientIds[std::size_t(t % kClients)])
                                    .first()
                                    .value()
                                    .value();
            if (!client.tasks.append(task))
                return false;
            // Recorded only after both the add and the append succeeded, so taskIds and taskDone
            // stay aligned.
            data.taskIds.push_back(task.id);
            data.taskDone.push_back(task.done);
        }
        return true;
    });
    if (!loaded) {
        std::fprintf(stderr, "cannot load the data set: %s\n", qPrintable(realm->lastError()));
        std::abort();
    }
    const QString path = syncclient::SyncUser::current()->configuration(realmURL()).path;
    sqlite3_open(path.toUtf8().constData(), &data.raw);
    sqlite3_exec(data.raw, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;", nullptr,
                 nullptr, nullptr);
}

// A prepared statement of the floor, kept for the whole run.
class Raw {
public:
    explicit Raw(const char* sql) {
        // Prepared on the dataset's raw connection, so a Raw must only be built after populate();
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement is long-lived.
        sqlite3_prepare_v3(dataset().raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    ~Raw() { sqlite3_finalize(stmt_); }
    Raw& text(int pos, const QString& value) {
        // The length is in bytes, two per UTF-16 unit: "abc" binds 6; SQLITE_TRANSIENT makes
        // SQLite copy the text, so a temporary QString may go away right after.
        sqlite3_bind_text16(stmt_, pos, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
        return *this;
    }
    Raw& integer(int pos, qint64 value) {
        sqlite3_bind_int64(stmt_, pos, value);
        return *this;
    }
    // Steps through every row, reading every column as the store would.
    int run() {
        int rows = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            // Every column is fetched as text, which makes SQLite convert numbers too;
            // DoNotOptimize keeps the unused pointer from being dropped.
            for (int c = 0; c < sqlite3_column_count(stmt_); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text16(stmt_, c));
            ++rows;
        }
        // Reset after the last row so the statement can run again; bindings survive a reset, so a
        // rerun without new bindings uses the old values.
        sqlite3_reset(stmt_);
        return rows;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// One statement in a transaction of its own; BEGIN IMMEDIATE takes the write lock at the start.
// The two statics are prepared on first use and shared by every floor that calls this.
void rawWrite(Raw& statement) {
    static Raw begin("BEGIN IMMEDIATE");
    static Raw commit("COMMIT");
    begin.run();
    statement.run();
    commit.run();
}

const QString& client(std::size_t i) {
    // Cycles through the clients in order: i = 0..99, then from client 0 again.
    return dataset().clientIds[i % kClients];
}
std::size_t taskNumber(std::size_t i) {
    // 7919 shares no factor with 10,000, so i = 0..9,999 reach every task exactly once before
    // repeating, in a scattered order: i = 1 gives 7919, i = 2 gives 5838, i = 3 gives 3757.
    return (i * 7919) % kTasks;
}
const QString& task(std::size_t i) {
    return dataset().taskIds[taskNumber(i)];
}

// A value never written before, so that every measured update really changes its record (also
// over repetitions of a benchmark).
std::size_t fresh() {
    // One counter for the whole process, so no two calls in any benchmark return the same value;
    // the first call returns 1.
    static std::size_t counter = 0;
    return ++counter;
}

// The opposite of the task's done flag, remembered here so that no read is measured.
bool flippedDone(std::size_t i) {
    // Flips the cached flag of taskNumber(i) and returns the new value: task 0 starts done (0 % 3
    // == 0), so flippedDone(0) first returns false.
    std::vector<bool>& done = dataset().taskDone;
    done[taskNumber(i)] = !done[taskNumber(i)];
    return done[taskNumber(i)];
}

// ---- Lookups -------------------------------------------------------------------------------

void BM_fetchClient(benchmark::State& state) {
    // Each function and its floor walk the same index sequence, so both look up the same ids in
    // the same order.
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchClient(client(i++)));
}
void BM_fetchClient_floor(benchmark::State& state) {
    // The floor reads these four columns of the matching row, each as text through run().
    Raw lookup(R"(SELECT "_rowid", "id", "name", "index" FROM "ClientItem" WHERE "id" = ?)");
    std::size_t i = 0;
    for (auto _ : state)
        lookup.text(1, client(i++)).run();
}

void BM_fetchTask(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchTask(task(i++)));
}
void BM_fetchTask_floor(benchmark::State& state) {
    Raw lookup(
        R"(SELECT "_rowid", "id", "title", "index", "done", "memo", "deadLine", "workSpaceUrl"
                  FROM "TaskItem" WHERE "id" = ?)");
    std::size_t i = 0;
    for (auto _ : state)
        lookup.text(1, task(i++)).run();
}

void BM_countUndoneTasks(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(countUndoneTasks(client(i++)));
}
void BM_countUndoneTasks_floor(benchmark::State& state) {
    // Counts through the link table "ClientItem.tasks", whose owner and target columns hold the
    // rowids of client and task; only tasks with done = 0 count.
    Raw count(
        R"(SELECT COUNT(*) FROM "ClientItem.tasks" l JOIN "TaskItem" t ON t."_rowid" = l.target
                 JOIN "ClientItem" c ON c."_rowid" = l.owner WHERE c."id" = ? AND t."done" = 0)");
    std::size_t i = 0;
    for (auto _ : state)
        count.text(1, client(i++)).run();
}

void BM_daysToNearestDeadline(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(daysToNearestDeadline(client(i++)));
}
void BM_daysToNearestDeadline_floor(benchmark::State& state) {
    // MIN over the deadlines of the client's open tasks that have one; a client with none still
    // yields one row, holding NULL.
    Raw nearest(R"(SELECT MIN(t."deadLine") FROM "ClientItem.tasks" l JOIN "TaskItem" t
                   ON t."_rowid" = l.target JOIN "ClientItem" c ON c."_rowid" = l.owner
                   WHERE c."id" = ? AND t."done" = 0 AND t."deadLine" IS NOT NULL)");
    std::size_t i = 0;
    for (auto _ : state)
        nearest.text(1, client(i++)).run();
}

// ---- Creation --------------------------------------------------------------------------------

void BM_createClient(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(createClient(QStringLiteral("New client")));
}
void BM_createClient_floor(benchmark::State& state) {
    // The read of the highest-index row is timed but its result unused; the inserted index comes
    // from next, counting up from 1,000,000.
    Raw last(R"(SELECT "name", "index" FROM "ClientItem" ORDER BY "index" DESC LIMIT 1)");
    Raw insert(R"(INSERT INTO "ClientItem" ("id", "name", "index") VALUES (?, ?, ?))");
    qint64 next = 1000000;
    for (auto _ : state) {
        last.run();
        insert.text(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
            .text(2, QStringLiteral("New client"))
            .integer(3, next++);
        rawWrite(insert);
    }
}

void BM_createTask(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(createTask(QStringLiteral("New task")));
}
void BM_createTask_floor(benchmark::State& state) {
    // Loaded task indexes end at 10,000, so the floor's rows, counted from 1,000,000, sort after
    // all of them.
    Raw last(R"(SELECT "index" FROM "TaskItem" ORDER BY "index" DESC LIMIT 1)");
    Raw insert(R"(INSERT INTO "TaskItem" ("id", "title", "index") VALUES (?, ?, ?))");
    qint64 next = 1000000;
    for (auto _ : state) {
        last.run();
        insert.text(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
            .text(2, QStringLiteral("New task"))
            .integer(3, next++);
        rawWrite(insert);
    }
}

// ---- Field setters (all eight share one code path; four are measured) ------------------------

void BM_updateTaskTitle(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state)
        mustStore(updateTaskTitle(task(i), QStringLiteral("Title %1").arg(fresh()))), ++i;
}
void BM_updateTaskTitle_floor(benchmark::State& state) {
    Raw update(R"(UPDATE "TaskItem" SET "title" = ? WHERE "id" = ?)");
    std::size_t i = 0;
    for (auto _ : state) {
        update.text(1, QStringLiteral("Title %1").arg(fresh())).text(2, task(i));
        rawWrite(update);
        ++i;
    }
}

// The floor plus what every synchronised commit must also write: the task's and its client's
// versions (the client row shows its open-task count) and the change record for upload.
void BM_updateTaskTitle_floorWithSyncRecord(benchmark::State& state) {
    // Each commit here also bumps the task's _v, the _v of every client linking the task, and
    // appends one JSON change record to _history.
    Raw update(R"(UPDATE "TaskItem" SET "title" = ?, "_v" = "_v" + 1 WHERE "id" = ?)");
    Raw owner(R"(UPDATE "ClientItem" SET "_v" = "_v" + 1 WHERE "_rowid" IN (SELECT owner FROM
                 "ClientItem.tasks" WHERE target = (SELECT "_rowid" FROM "TaskItem" WHERE "id" = ?)))");
    Raw record(R"(INSERT INTO _history (changeset) VALUES (?))");
    // Statics of this function, prepared once and kept across repetitions of this benchmark.
    static Raw begin("BEGIN IMMEDIATE");
    static Raw commit("COMMIT");
    std::size_t i = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Title %1").arg(fresh());
        begin.run();
        update.text(1, title).text(2, task(i)).run();
        owner.text(1, task(i)).run();
        // The record names the task by pk and carries the new title: for title "Title 5" it is one
        // set operation with fields {"title":"Title 5"}.
        record
            .text(1, QStringLiteral(
                         R"([{"op":"set","class":"TaskItem","pk":"%1","fields":{"title":"%2"}}])")
                         .arg(task(i), title))
            .run();
        commit.run();
        ++i;
    }
}

void BM_updateTaskDone(benchmark::State& state) {
    std::size_t i = 0;
    // flippedDone(i) alternates the value per task, so every update writes the opposite of what
    // the cache says is stored.
    for (auto _ : state)
        mustStore(updateTaskDone(task(i), flippedDone(i))), ++i;
}
void BM_updateTaskDone_floor(benchmark::State& state) {
    Raw update(R"(UPDATE "TaskItem" SET "done" = ? WHERE "id" = ?)");
    std::size_t i = 0;
    for (auto _ : state) {
        update.integer(1, flippedDone(i)).text(2, task(i));
        rawWrite(update);
        ++i;
    }
}

void BM_updateTaskDeadLine(benchmark::State& state) {
    std::size_t i = 0;
    // Each deadline is now plus a fresh number of seconds, so no two updates write the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state)
        mustStore(updateTaskDeadLine(task(i), now.addSecs(qint64(fresh())))), ++i;
}
void BM_updateTaskDeadLine_floor(benchmark::State& state) {
    Raw update(R"(UPDATE "TaskItem" SET "deadLine" = ? WHERE "id" = ?)");
    std::size_t i = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto _ : state) {
        // The floor writes milliseconds since the epoch, fresh() seconds after now, as the
        // measured benchmark does in its own type.
        update.integer(1, now + qint64(fresh()) * 1000).text(2, task(i));
        rawWrite(update);
        ++i;
    }
}

void BM_updateClientName(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state)
        mustStore(updateClientName(client(i), QStringLiteral("Client %1").arg(fresh()))), ++i;
}
void BM_updateClientName_floor(benchmark::State& state) {
    Raw update(R"(UPDATE "ClientItem" SET "name" = ? WHERE "id" = ?)");
    std::size_t i = 0;
    for (auto _ : state) {
        update.text(1, QStringLiteral("Client %1").arg(fresh())).text(2, client(i));
        rawWrite(update);
        ++i;
    }
}

// ---- Lists and deletion ----------------------------------------------------------------------

void BM_appendTaskToClient(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        // Appending a task that is in the list already moves it to the end: the same work.
        state.PauseTiming();
        const TaskItem item = *fetchTask(dataset().taskIds[i % kClients]);
        state.ResumeTiming();
        mustStore(appendTaskToClient(client(i), item));
        ++i;
    }
}
void BM_appendTaskToClient_floor(benchmark::State& state) {
    // Upsert on the (owner, target) pair: a new link gets the owner's highest position plus one,
    // or 1 for none; an existing link is moved to that position instead, e.g. highest 7 puts it at
    // 8.
    Raw append(R"(INSERT INTO "ClientItem.tasks" (owner, position, target)
                  SELECT c."_rowid", (SELECT IFNULL(MAX(position), 0) + 1 FROM "ClientItem.tasks"
                  WHERE owner = c."_rowid"), t."_rowid" FROM "ClientItem" c, "TaskItem" t
                  WHERE c."id" = ? AND t."id" = ? ON CONFLICT(owner, target) DO UPDATE SET
                  position = excluded.position)");
    std::size_t i = 0;
    for (auto _ : state) {
        append.text(1, client(i)).text(2, dataset().taskIds[i % kClients]);
        rawWrite(append);
        ++i;
    }
}

void BM_deleteTask(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The task is created and linked to client 0 untimed, so every timed delete removes a task
        // that a client links to.
        const TaskItem doomed = *createTask(QStringLiteral("Doomed"));
        mustStore(appendTaskToClient(client(0), doomed));
        state.ResumeTiming();
        mustStore(deleteTask(doomed.id));
    }
}
void BM_deleteTask_floor(benchmark::State& state) {
    Raw remove(R"(DELETE FROM "TaskItem" WHERE "id" = ?)");
    for (auto _ : state) {
        state.PauseTiming();
        const TaskItem doomed = *createTask(QStringLiteral("Doomed"));
        mustStore(appendTaskToClient(client(0), doomed));
        state.ResumeTiming();
        remove.text(1, doomed.id);
        rawWrite(remove);
    }
}

// A client with ten tasks, deleted with them.
QString clientWithTenTasks() {
    // Setup for the client deletions, never timed since both callers pause the clock around it.
    const ClientItem owner = *createClient(QStringLiteral("Doomed"));
    for (int t = 0; t < 10; ++t)
        mustStore(appendTaskToClient(owner.id, *createTask(QStringLiteral("Doomed task"))));
    return owner.id;
}

void BM_deleteClient(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = clientWithTenTasks();
        state.ResumeTiming();
        mustStore(deleteClient(id));
    }
}
void BM_deleteClient_floor(benchmark::State& state) {
    // The tasks go first: their subquery finds them through the client's row, which the second
    // statement then removes; in the other order the join would find nothing and the tasks would
    // stay.
    Raw tasks(R"(DELETE FROM "TaskItem" WHERE "_rowid" IN (SELECT l.target FROM "ClientItem.tasks" l
                 JOIN "ClientItem" c ON c."_rowid" = l.owner WHERE c."id" = ?))");
    Raw owner(R"(DELETE FROM "ClientItem" WHERE "id" = ?)");
    static Raw begin("BEGIN IMMEDIATE");
    static Raw commit("COMMIT");
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = clientWithTenTasks();
        state.ResumeTiming();
        begin.run();
        tasks.text(1, id).run();
        owner.text(1, id).run();
        commit.run();
    }
}

// ---- Live results ------------------------------------------------------------------------------

// Times each update notification from the moment the commit returned.
class NotificationClock {
public:
    // token_ is declared last, so the clock and flags the callback touches are built before
    // observe() runs. A non-update change sets ready_, and the constructor pumps events until one
    // arrives, so time() only ever sees updates.
    explicit NotificationClock(const store::detail::ResultsBase& results)
        : token_(results.observe([this](const store::CollectionChange& change) {
              if (change.type == store::CollectionChange::Type::update) {
                  elapsedNs_ = clock_.nsecsElapsed();
                  told_ = true;
              } else {
                  ready_ = true;
              }
          })) {
        while (!ready_)
            QCoreApplication::processEvents();
    }
    // Runs `commit`, then waits for the notification; returns the seconds it took to arrive.
    double time(const std::function<void()>& commit) {
        // told_ is cleared before the commit and the clock starts only after commit() returns, so
        // the span covers delivery alone; events are pumped until an update callback sets told_.
        told_ = false;
        commit();
        clock_.start();
        while (!told_)
            QCoreApplication::processEvents();
        // Nanoseconds to the seconds SetIterationTime takes: 250,000 ns gives 0.00025.
        return double(elapsedNs_) / 1e9;
    }

private:
    QElapsedTimer clock_;
    qint64 elapsedNs_ = 0;
    bool told_ = false;
    bool ready_ = false;
    // Holds the observation for the clock's lifetime.
    store::NotificationToken token_;
};

// One task's title changes; the observer of all 10,000 tasks (sorted by index) is told which
// row changed.
void BM_notificationAfterOneFieldChange(benchmark::State& state) {
    std::optional<store::Realm> realm = openUserRealm();
    store::Results<TaskItem> all = realm->objects<TaskItem>().sorted("index");
    NotificationClock clock(all);
    std::size_t i = 0;
    for (auto _ : state) {
        // With manual time, each iteration reports only the delivery delay returned by time(), not
        // the commit.
        state.SetIterationTime(clock.time(
            [&] { mustStore(updateTaskTitle(task(i), QStringLiteral("Seen %1").arg(fresh()))); }));
        ++i;
    }
    // The result's size at the end, which may include tasks added by benchmarks that ran earlier.
    state.counters["rows"] = double(all.count());
}

// For comparison: a change that moves rows (done flips on a result filtered by done), so that
// the result is read again and diffed.
void BM_notificationAfterAFilteredFieldChange(benchmark::State& state) {
    std::optional<store::Realm> realm = openUserRealm();
    store::Results<TaskItem> all = realm->objects<TaskItem>().sorted("index");
    store::Results<TaskItem> open = realm->objects<TaskItem>().filter("done = NO").sorted("index");
    NotificationClock clock(open);
    std::size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(
            clock.time([&] { mustStore(updateTaskDone(task(i), !fetchTask(task(i))->done)); }));
        ++i;
    }
    state.counters["rows"] = double(open.count());
}

// Opening the 10,000-task file on a connection of its own, which checks the file's structure
// first; the floor is that check alone.
void BM_openChecked(benchmark::State& state) {
    store::Configuration config = syncclient::SyncUser::current()->configuration(realmURL());
    config.objectTypes = {&ClientItem::schema(), &TaskItem::schema()};
    config.ownConnection = true;
    for (auto _ : state) {
        // The Result is destroyed at the end of each iteration, so every iteration opens anew.
        store::Result<store::Realm> realm = store::Realm::open(config);
        if (!realm)
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(realm);
    }
    // File size in KiB, e.g. 4,194,304 bytes report 4096.
    state.counters["fileKiB"] = double(QFileInfo(config.path).size()) / 1024;
}

void BM_openChecked_floor(benchmark::State& state) {
    // quick_check(1) stops after the first problem and returns one row, "ok" on a sound file.
    Raw check("PRAGMA quick_check(1)");
    for (auto _ : state)
        benchmark::DoNotOptimize(check.run());
}

BENCHMARK(BM_fetchClient);
BENCHMARK(BM_fetchClient_floor);
BENCHMARK(BM_fetchTask);
BENCHMARK(BM_fetchTask_floor);
BENCHMARK(BM_countUndoneTasks);
BENCHMARK(BM_countUndoneTasks_floor);
BENCHMARK(BM_daysToNearestDeadline);
BENCHMARK(BM_daysToNearestDeadline_floor);
BENCHMARK(BM_updateTaskTitle);
BENCHMARK(BM_updateTaskTitle_floor);
BENCHMARK(BM_updateTaskTitle_floorWithSyncRecord);
BENCHMARK(BM_updateTaskDone);
BENCHMARK(BM_updateTaskDone_floor);
BENCHMARK(BM_updateTaskDeadLine);
BENCHMARK(BM_updateTaskDeadLine_floor);
BENCHMARK(BM_updateClientName);
BENCHMARK(BM_updateClientName_floor);
BENCHMARK(BM_appendTaskToClient);
BENCHMARK(BM_appendTaskToClient_floor);
// Fixed iteration counts for the benchmarks that add or remove rows, so each run changes the file
// by the same amount.
BENCHMARK(BM_deleteTask)->Iterations(500);
BENCHMARK(BM_deleteTask_floor)->Iterations(500);
BENCHMARK(BM_deleteClient)->Iterations(200);
BENCHMARK(BM_deleteClient_floor)->Iterations(200);
BENCHMARK(BM_createClient)->Iterations(300);
BENCHMARK(BM_createClient_floor)->Iterations(300);
BENCHMARK(BM_createTask)->Iterations(300);
BENCHMARK(BM_createTask_floor)->Iterations(300);
// UseManualTime makes the reported time the values passed to SetIterationTime.
BENCHMARK(BM_notificationAfterOneFieldChange)->UseManualTime()->Iterations(500);
BENCHMARK(BM_notificationAfterAFilteredFieldChange)->UseManualTime()->Iterations(200);
BENCHMARK(BM_openChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openChecked_floor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A data folder of the run's own, so that nothing of the user's is touched.
    QTemporaryDir data;
    // Set before QCoreApplication is built, so Qt's data locations resolve under the temporary
    // folder, which is removed when data goes out of scope at the end of main.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QCoreApplication app(argc, argv);
    // Initialize takes the --benchmark_ flags out of argv before the data set is built.
    benchmark::Initialize(&argc, argv);
    populate();
    benchmark::RunSpecifiedBenchmarks();
    // Closes the floor connection, then logs the benchmark user out.
    sqlite3_close(dataset().raw);
    syncclient::SyncUser::current()->logOut();
    return 0;
}
