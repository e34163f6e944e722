#pragma once

#include <firebase/Auth.h>
#include <firebase/Firestore.h>
#include <firebase/Settings.h>

#include <QObject>

namespace fb {

// The services of the program's project: the default sign-in client and
// document client, made from the bundled settings.
class App : public QObject {
    Q_OBJECT
public:
    // Makes the default app from the bundled "GoogleService-Info" once; later
    // calls return it. Null, with a diagnostic line, when the bundled settings
    // are missing or unreadable. The app lives as long as the application object.
    static App* configure();
    // The default app, or null before configure().
    static App* defaultApp();

    explicit App(Settings settings, QObject* parent = nullptr);

    const Settings& settings() const { return settings_; }
    Auth& auth() { return auth_; }
    Firestore& firestore() { return firestore_; }

private:
    Settings settings_;
    Auth auth_;
    Firestore firestore_;
};

} // namespace fb
