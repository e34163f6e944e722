/*
 * Makes the one default App from the bundled settings on the first successful configure(),
 * parented to the application object. The QPointer lets defaultApp() return null after the App is
 * destroyed, and a failed configure() is tried again on the next call.
 */
#include <firebase/App.h>

#include "Logging.h"

#include <QCoreApplication>
#include <QPointer>

namespace fb {

namespace {

QPointer<App> defaultAppInstance;

} // namespace

App* App::configure() {
    if (defaultAppInstance)
        return defaultAppInstance;
    QString error;
    const auto settings = Settings::bundled(&error);
    if (!settings) {
        qCCritical(lcFirebase).noquote() << "The services' settings are unusable:" << error;
        return nullptr;
    }
    defaultAppInstance = new App(*settings, QCoreApplication::instance());
    return defaultAppInstance;
}

App* App::defaultApp() {
    return defaultAppInstance;
}

// Members are built in declaration order (settings_, auth_, firestore_), so each one can use the
// ones before it.
App::App(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), auth_(settings_),
      firestore_(settings_, auth_) {}

} // namespace fb
