// The program itself: it starts and keeps running with its window, a second launch hands over to
// the running one, says so and ends with a status of its own, and a session without a runtime
// folder gets no warnings about it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A desktop session of the test's own, so that no other running copy is met.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.file("data"));
        environment.insert("XDG_CONFIG_HOME", home.file("config"));
        environment.insert("XDG_RUNTIME_DIR", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        first.setProcessEnvironment(environment);
        second.setProcessEnvironment(environment);
    }

    void TearDown() override {
        for (QProcess* process : {&second, &first}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    corvtest::ScratchDir home;
    QProcess first;
    QProcess second;
};

TEST_F(ProgramTest, ASecondLaunchHandsOverToTheRunningProgram) {
    first.start(QStringLiteral(CORV_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Running with its window: the login sheet waits for the user.
    ASSERT_FALSE(first.waitForFinished(2000)) << first.readAllStandardError().toStdString();

    second.start(QStringLiteral(CORV_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Told apart from a program that ran and ended (the run command leaves the services up).
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(
        QString::fromUtf8(second.readAllStandardError())
            .contains("Corvantis is already running; its window was brought to the front."));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramTest, WithoutARuntimeFolderItMakesOneAndPrintsOnlyItsOwnLines) {
    QProcessEnvironment environment = first.processEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    const QString temp = home.file("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    environment.insert("TMPDIR", temp);
    first.setProcessEnvironment(environment);

    first.start(QStringLiteral(CORV_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_FALSE(first.waitForFinished(2000)) << first.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(first.readAllStandardOutput());
    const QString err = QString::fromUtf8(first.readAllStandardError());
    EXPECT_TRUE(out.contains("check deadline now!")) << out.toStdString();
    EXPECT_FALSE(out.contains("XDG_RUNTIME_DIR")) << out.toStdString();
    EXPECT_FALSE(err.contains("XDG_RUNTIME_DIR")) << err.toStdString();

    const QStringList runtime = QDir(temp).entryList({"runtime-*"}, QDir::Dirs);
    ASSERT_EQ(runtime.size(), 1);
    // Private to the user.
    const QFile::Permissions permissions =
        QFileInfo(QDir(temp).filePath(runtime.front())).permissions();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(permissions & others, QFile::Permissions());
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace
