#pragma once

#include <firebase/Error.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace fb {

// Keeps the signed-in user's credentials between launches: in the desktop
// keychain when a Secret Service answers, otherwise in a file that only the
// user can read (mode 0600 in a 0700 folder). Operations run one at a time,
// in the order they were asked for; completions arrive on the owner's thread.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    struct Location {
        QString keychainService;
        QString keychainKey;
        QString fallbackFile;
    };
    // Where the program keeps the user of a project: the keychain entry, or a
    // file under the application's data location.
    static Location defaultLocation(const QString& projectId);

    using LoadCallback = std::function<void(std::optional<QByteArray>, std::optional<Error>)>;
    using DoneCallback = std::function<void(std::optional<Error>)>;

    explicit CredentialStore(Location location, QObject* parent = nullptr);
    ~CredentialStore() override;

    // Nothing stored is no error: the first argument is then nullopt.
    void load(LoadCallback done);
    void save(const QByteArray& secret, DoneCallback done);
    void remove(DoneCallback done);

private:
    enum class Operation { Load, Save, Remove };
    struct Request {
        Operation operation;
        QByteArray secret;
        LoadCallback loaded;
        DoneCallback done;
    };

    void enqueue(Request request);
    void runNext();
    void runInKeychain(Request request);
    void runInFile(const Request& request);
    void finish(const Request& request, std::optional<QByteArray> secret,
                std::optional<Error> error);

    Location location_;
    std::deque<Request> queue_;
    bool busy_ = false;
    bool keychainUnavailable_ = false;
};

} // namespace fb
