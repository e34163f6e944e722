#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace appkit {

// Keeps the program to one running instance per user: a second launch asks the running one to
// show its window and ends. The lock and the socket live in the user's runtime folder.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,     // this is the running instance; showRequested() tells of later launches
        HandedOff,   // another instance runs and was asked to show its window
        Unreachable, // another instance holds the lock but did not answer
    };

    // `folder` defaults to the user's runtime folder.
    explicit SingleInstance(const QString& name, const QString& folder = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Role start();

signals:
    void showRequested();

private:
    bool askRunningInstanceToShow();
    bool listen();

    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace appkit
