// The records and the data-access functions over the signed-in user's database.
#include "Realm/RealmModels.h"
#include "Realm/SystemLog.h"
#include "TestSupport.h"

#include <client/SyncUser.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <limits>

namespace {

using syncclient::SyncUser;

// Counts the regular files under `dir` and all its subdirectories; a directory that does not exist
// gives 0. The count before and after a call shows whether that call created any file.
int filesUnder(const QString& dir) {
    int n = 0;
    for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++n;
    return n;
}

// Each test signs in a user with a new random identity and collects system log lines in
// `systemLog` instead of the normal sink. TearDown removes the sink and logs out whichever user is
// current, which may be one a test signed in again.
class DataAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        user = SyncUser::setCurrent(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    "me@example.com");
        // The lambda captures `this`, so TearDown clears the sink before the fixture goes away.
        setSystemLogSinkForTesting([this](const QString& line) { systemLog.push_back(line); });
    }
    void TearDown() override {
        setSystemLogSinkForTesting(nullptr);
        if (SyncUser::current())
            SyncUser::current()->logOut();
    }

    // Both helpers dereference the result, so they expect creation to succeed. taskOf creates the
    // task unattached and then appends it in a second call, unlike createTaskInClient.
    ClientItem client(const QString& name) { return *createClient(name); }
    TaskItem taskOf(const ClientItem& owner, const QString& title) {
        TaskItem task = *createTask(title);
        EXPECT_TRUE(appendTaskToClient(owner.id, task));
        return task;
    }

    std::shared_ptr<SyncUser> user;
    std::vector<QString> systemLog;
};

// The client is made while signed in. After logOut, every data function is called with its id and
// must fail or give nothing, and no file may appear under the sync directory.
TEST_F(DataAccessTest, WithoutASyncUserEveryFunctionFailsOrReturnsNothingAndTouchesNoFile) {
    const QString id = client("Acme").id;
    user->logOut();
    const int filesBefore = filesUnder(SyncUser::syncDirectory());
    EXPECT_FALSE(openUserRealm());
    // Each check returns true when its call gave nothing: a failure, zero for countUndoneTasks, or
    // no value for daysToNearestDeadline.
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"createClient", [] { return createClient("x").failed(); }},
        {"fetchClient", [&] { return fetchClient(id).failed(); }},
        {"updateClientName", [&] { return updateClientName(id, "y").failed(); }},
        {"updateClientIndex", [&] { return updateClientIndex(id, 4).failed(); }},
        {"deleteClient", [&] { return deleteClient(id).failed(); }},
        {"appendTaskToClient", [&] { return appendTaskToClient(id, TaskItem()).failed(); }},
        {"createTask", [] { return createTask("t").failed(); }},
        {"createTaskInClient", [&] { return createTaskInClient(id, "t").failed(); }},
        {"fetchTask", [&] { return fetchTask(id).failed(); }},
        {"updateTaskTitle", [&] { return updateTaskTitle(id, "t").failed(); }},
        {"updateTaskIndex", [&] { return updateTaskIndex(id, 2).failed(); }},
        {"updateTaskDone", [&] { return updateTaskDone(id, true).failed(); }},
        {"updateTaskMemo", [&] { return updateTaskMemo(id, "m").failed(); }},
        {"updateTaskWorkSpaceUrl",
         [&] { return updateTaskWorkSpaceUrl(id, "file:///tmp/").failed(); }},
        {"updateTaskDeadLine",
         [&] { return updateTaskDeadLine(id, QDateTime::currentDateTime()).failed(); }},
        {"deleteTask", [&] { return deleteTask(id).failed(); }},
        {"countUndoneTasks", [&] { return countUndoneTasks(id) == 0; }},
        {"daysToNearestDeadline", [&] { return !daysToNearestDeadline(id); }},
    };
    for (const auto& [name, nothing] : calls)
        EXPECT_TRUE(nothing()) << name;
    EXPECT_EQ(filesUnder(SyncUser::syncDirectory()), filesBefore);
    // The one line comes from creating the client before logOut; none of the failing calls logs
    // anything.
    EXPECT_TRUE(systemLog.size() == 1); // only the client made while signed in

    // Signed in again, the same records are there.
    SyncUser::setCurrent(user->identity(), user->userName());
    // Signing in under the same identity and name opens the same database again, so the client
    // made earlier is found.
    EXPECT_EQ(fetchClient(id)->name, "Acme");
}

TEST_F(DataAccessTest, NewRecordsHaveTheirDefaultsAnUpperCaseUuidAndOneSystemLogLine) {
    // Default-constructed records have empty ids and names, index 0, no tasks, not done and no
    // deadline.
    const ClientItem blankClient;
    EXPECT_TRUE(blankClient.id.isEmpty() && blankClient.name.isEmpty());
    EXPECT_EQ(blankClient.index, 0);
    EXPECT_TRUE(blankClient.tasks.isEmpty());
    const TaskItem blankTask;
    EXPECT_FALSE(blankTask.done);
    EXPECT_FALSE(blankTask.deadLine);
    EXPECT_TRUE(blankTask.workSpaceUrl.isEmpty() && blankTask.memo.isEmpty());

    const ClientItem acme = client("Acme");
    const TaskItem task = *createTask("Invoice");
    // Accepts only upper-case hex in 8-4-4-4-12 groups, so the lower-case form that
    // QUuid::toString gives would not match.
    const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.match(acme.id).hasMatch()) << acme.id.toStdString();
    EXPECT_TRUE(uuid.match(task.id).hasMatch()) << task.id.toStdString();
    EXPECT_EQ(acme.name, "Acme");
    EXPECT_TRUE(acme.tasks.isEmpty());
    EXPECT_EQ(task.title, "Invoice");
    EXPECT_FALSE(task.done);
    EXPECT_FALSE(task.deadLine);
    EXPECT_TRUE(task.memo.isEmpty() && task.workSpaceUrl.isEmpty());
    EXPECT_TRUE(task.parentClient.isEmpty());
    // Each create writes exactly one line, in the order the records were made.
    EXPECT_EQ(systemLog, (std::vector<QString>{"new user item " + acme.id + " is created",
                                               "new task item " + task.id + " is created"}));

    ASSERT_TRUE(appendTaskToClient(acme.id, task));
    // parentClient is the backlink from the client's task list, so it holds the client only once
    // appendTaskToClient has run.
    EXPECT_EQ(fetchTask(task.id)->parentClient.first().value()->id, acme.id);
}

// A task typed for a client is created and appended in one transaction: for a client that is
// gone nothing is stored, so no task is left that belongs to no client.
TEST_F(DataAccessTest, ATaskCreatedInAClientIsItsLastOrNothingIsStored) {
    const ClientItem acme = client("Acme");
    const TaskItem first = taskOf(acme, "first");
    systemLog.clear();

    const DataResult<TaskItem> made = createTaskInClient(acme.id, "second");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, "second");
    // The index is the largest task index plus one: if first has 1, second gets 2.
    EXPECT_EQ(made->index, first.index + 1);
    EXPECT_EQ(fetchTask(made->id)->parentClient.first().value()->id, acme.id);
    EXPECT_EQ(fetchClient(acme.id)->tasks.size(), 2u);
    EXPECT_EQ(systemLog, std::vector<QString>{"new task item " + made->id + " is created"});

    ASSERT_TRUE(deleteClient(acme.id));
    systemLog.clear();
    // After the client is deleted, the call reports notThere. The count of 0 shows that the tasks
    // were deleted with the client and that "third" was never stored.
    const DataResult<TaskItem> orphan = createTaskInClient(acme.id, "third");
    EXPECT_TRUE(orphan.notThere());
    EXPECT_EQ(openUserRealm()->objects<TaskItem>().size(), 0u);
    EXPECT_TRUE(systemLog.empty());
}

TEST_F(DataAccessTest, OrderIndexIsTheLargestOfTheWholeClassPlusOne) {
    // The first creation in a new database prints a line about initial data and the database path.
    // stdout is flushed before it is read because it may be buffered.
    testing::internal::CaptureStdout();
    const TaskItem first = *createTask("first");
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.index, 1);
    EXPECT_NE(output.find("it is initial data"), std::string::npos);
    EXPECT_NE(output.find("realm-path: "), std::string::npos);
    EXPECT_EQ(createTask("second")->index, 2);

    const ClientItem a = client("A");
    const ClientItem b = client("B");
    EXPECT_EQ(a.index, 1);
    ASSERT_TRUE(updateClientIndex(a.id, 7));
    ASSERT_TRUE(updateClientIndex(b.id, 3));
    // The largest client index is A's 7 (B's 3 is lower), so C gets 7 + 1 = 8.
    EXPECT_EQ(client("C").index, 8);

    const TaskItem ofA = taskOf(a, "of A");
    ASSERT_TRUE(updateTaskIndex(ofA.id, 12));
    // B has no tasks of its own, yet its first task gets 13 from A's task at 12, so the maximum is
    // taken over all tasks.
    EXPECT_EQ(taskOf(b, "first of B").index, 13);
}

TEST_F(DataAccessTest, AnInvalidDeadlineIsRefusedAndNothingIsStored) {
    const TaskItem dated = *createTask("Dated");
    const TaskItem undated = *createTask("Undated");
    // A valid earlier deadline, used to show that refused updates leave the stored value as it
    // was.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000);
    ASSERT_TRUE(updateTaskDeadLine(dated.id, when));
    const QDateTime invalid[] = {
        QDateTime(),
        QDateTime(QDate(2024, 2, 30), QTime(9, 0)),
        // Outside the years 1 to 9999 (UTC), down to the smallest 64-bit millisecond.
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max(), Qt::UTC),
    };
    for (const QDateTime& date : invalid) {
        // Each bad value is tried on a task with a deadline and on one without. Both must get
        // invalidValue, and the lines below check that neither stored value changed.
        for (const TaskItem& task : {dated, undated}) {
            const DataChange refused = updateTaskDeadLine(task.id, date);
            EXPECT_FALSE(refused);
            EXPECT_EQ(refused.error(), DataError::invalidValue);
        }
    }
    EXPECT_EQ(fetchTask(dated.id)->deadLine, when);
    EXPECT_FALSE(fetchTask(undated.id)->deadLine);

    // The first and the last millisecond of that range are dates.
    for (const QDateTime& edge :
         {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
          QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)}) {
        ASSERT_TRUE(updateTaskDeadLine(undated.id, edge));
        EXPECT_EQ(fetchTask(undated.id)->deadLine, edge);
    }
}

TEST_F(DataAccessTest, SettersChangeTheirFieldAndAnUnknownIdChangesNothing) {
    const TaskItem task = *createTask("Draft");
    const ClientItem acme = client("Acme");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000);
    struct Case {
        const char* name;
        std::function<DataChange(const QString&)> set;
        std::function<bool()> holds;
    };
    // Each case sets a value through the task id and then fetches the task again, so it checks the
    // stored value rather than the call's return. The cases run in order, so "deadLine cleared"
    // clears the value that "deadLine" just set.
    const Case cases[] = {
        {"title", [](auto& id) { return updateTaskTitle(id, "Final"); },
         [&] { return fetchTask(task.id)->title == "Final"; }},
        {"index", [](auto& id) { return updateTaskIndex(id, 40); },
         [&] { return fetchTask(task.id)->index == 40; }},
        {"done", [](auto& id) { return updateTaskDone(id, true); },
         [&] { return fetchTask(task.id)->done; }},
        {"memo", [](auto& id) { return updateTaskMemo(id, "two\nlines"); },
         [&] { return fetchTask(task.id)->memo == "two\nlines"; }},
        {"workSpaceUrl",
         [](auto& id) { return updateTaskWorkSpaceUrl(id, "file:///home/me/a%20b/"); },
         [&] { return fetchTask(task.id)->workSpaceUrl == "file:///home/me/a%20b/"; }},
        {"deadLine", [&](auto& id) { return updateTaskDeadLine(id, when); },
         [&] { return fetchTask(task.id)->deadLine == when; }},
        {"deadLine cleared", [](auto& id) { return updateTaskDeadLine(id, std::nullopt); },
         [&] { return !fetchTask(task.id)->deadLine; }},
        {"client name", [&](auto&) { return updateClientName(acme.id, "Acme Ltd"); },
         [&] { return fetchClient(acme.id)->name == "Acme Ltd"; }},
    };
    // The client name case ignores the id passed to it and uses acme's id.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.set(task.id)) << c.name;
        EXPECT_TRUE(c.holds()) << c.name;
    }
    const TaskItem before = *fetchTask(task.id);
    // Each call with an unknown id reports notThere. Afterwards the real task's title is unchanged
    // and it is still the only task.
    EXPECT_TRUE(updateTaskTitle("no such id", "x").notThere());
    EXPECT_TRUE(updateClientName("no such id", "x").notThere());
    EXPECT_TRUE(fetchTask("no such id").notThere());
    EXPECT_TRUE(deleteTask("no such id").notThere());
    EXPECT_EQ(fetchTask(task.id)->title, before.title);
    EXPECT_EQ(openUserRealm()->objects<TaskItem>().count(), 1u);
}

TEST_F(DataAccessTest, DeletingAClientRemovesExactlyItsTasks) {
    const ClientItem a = client("A");
    const ClientItem b = client("B");
    const TaskItem a1 = taskOf(a, "a1"), a2 = taskOf(a, "a2"), b1 = taskOf(b, "b1");
    const TaskItem loose = *createTask("loose");

    EXPECT_TRUE(deleteClient(a.id));
    EXPECT_FALSE(fetchClient(a.id));
    EXPECT_FALSE(fetchTask(a1.id));
    EXPECT_FALSE(fetchTask(a2.id));
    EXPECT_TRUE(fetchTask(b1.id));
    EXPECT_TRUE(fetchTask(loose.id));
    // A second delete of the same client fails because it no longer exists.
    EXPECT_FALSE(deleteClient(a.id));

    EXPECT_TRUE(deleteTask(b1.id));
    EXPECT_TRUE(fetchClient(b.id)->tasks.isEmpty());
    // With no such client, the append fails and leaves the task without a parent.
    EXPECT_FALSE(appendTaskToClient(a.id, loose)); // no such client: the task stays unlinked
    EXPECT_TRUE(fetchTask(loose.id)->parentClient.isEmpty());
}

TEST_F(DataAccessTest, ADeleteOfAClientThatFailsHalfWayKeepsItsTasks) {
    const ClientItem a = client("A");
    const TaskItem a1 = taskOf(a, "a1"), a2 = taskOf(a, "a2");
    // The client's own row cannot go (as when the disk refuses the last write of the
    // transaction); its tasks are deleted before it.
    sqlite3* db = nullptr;
    // Opens the user's database directly with SQLite and adds a trigger that aborts any delete of
    // a ClientItem row. deleteClient removes the tasks first, so they survive only if both deletes
    // share one transaction that is rolled back.
    ASSERT_EQ(sqlite3_open(user->configuration(realmURL()).path.toUtf8().constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE DELETE ON ClientItem "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    EXPECT_FALSE(deleteClient(a.id));
    ASSERT_TRUE(fetchClient(a.id));
    EXPECT_EQ(fetchClient(a.id)->tasks.count(), 2u);
    EXPECT_TRUE(fetchTask(a1.id));
    EXPECT_TRUE(fetchTask(a2.id));
}

TEST_F(DataAccessTest, OpenTasksAndTheNearestDeadlineCountOnlyTasksNotDone) {
    const ClientItem acme = client("Acme");
    const TaskItem soon = taskOf(acme, "soon"), late = taskOf(acme, "late"),
                   finished = taskOf(acme, "done");
    EXPECT_TRUE(updateTaskDone(finished.id, true));
    // Of the three tasks, one is done, so 2 are counted. An unknown id gives 0 rather than an
    // error.
    EXPECT_EQ(countUndoneTasks(acme.id), 2);
    EXPECT_EQ(countUndoneTasks("no such id"), 0);

    // No task has a deadline yet, so there is no value.
    EXPECT_FALSE(daysToNearestDeadline(acme.id));
    EXPECT_TRUE(updateTaskDeadLine(finished.id, QDateTime::currentDateTime().addDays(-10)));
    EXPECT_FALSE(daysToNearestDeadline(acme.id)); // the only deadline is on a done task
    EXPECT_TRUE(updateTaskDeadLine(soon.id, QDateTime::currentDateTime().addDays(5)));
    EXPECT_TRUE(updateTaskDeadLine(late.id, QDateTime::currentDateTime().addDays(-2)));
    // Late's -2 (two days past) is chosen over soon's 5. The done task's -10 is ignored.
    EXPECT_EQ(daysToNearestDeadline(acme.id), -2);
    EXPECT_TRUE(updateTaskDeadLine(late.id, std::nullopt));
    // With late's deadline cleared, only soon's 5 remains.
    EXPECT_EQ(daysToNearestDeadline(acme.id), 5);
}

TEST_F(DataAccessTest, EveryOpeningSeesTheSameDatabaseUntilLogOut) {
    std::optional<store::Realm> first = openUserRealm();
    std::optional<store::Realm> second = openUserRealm();
    // Two opens at the same time both succeed, and both see a client created afterwards through
    // the data functions, so they share one database.
    ASSERT_TRUE(first && second);
    const ClientItem acme = client("Acme");
    EXPECT_EQ(first->objects<ClientItem>().count(), 1u);
    EXPECT_EQ(second->objects<ClientItem>().first().value()->id, acme.id);
    // CORV_SYNC_HOST is a macro joined to the literals by string-literal concatenation.
    EXPECT_EQ(realmURL(), QStringLiteral("realms://" CORV_SYNC_HOST "/~/ZiZov"));
    EXPECT_EQ(authServerURL(), QStringLiteral("https://" CORV_SYNC_HOST));
    user->logOut();
    EXPECT_FALSE(openUserRealm());
}

TEST_F(DataAccessTest, ACorruptUserDatabaseGivesNothingAndIsKept) {
    const QString path = user->configuration(realmURL()).path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' do not make a database. The open fails, and the file is moved to a name
    // containing ".corrupt-" instead of being left at its path.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_FALSE(openUserRealm());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"*.corrupt-*"}).size(), 1);
}

} // namespace
