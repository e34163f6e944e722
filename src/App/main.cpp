#include "App/AppDelegate.h"
#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"
#include "App/desktop/DesktopSetup.h"

#include <appkit/SingleInstance.h>

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// The exit status of a launch that found the program running and brought its window to the
// front: scripts/run-app.sh learns from it that the running program still uses the services.
constexpr int kHandedOffExitStatus = 3;

} // namespace

int main(int argc, char** argv) {
    desktop::prepareRuntimeFolder();
    QApplication application(argc, argv);
    desktop::applyDesktopIdentity();
    desktop::applyOwnLook();
    // The window hides when closed; only quitting ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch shows the running program's window instead.
    appkit::SingleInstance instance(QApplication::applicationName());
    switch (instance.start()) {
    case appkit::SingleInstance::Role::Primary:
        break;
    case appkit::SingleInstance::Role::HandedOff:
        std::fputs("Corvantis is already running; its window was brought to the front.\n", stderr);
        return kHandedOffExitStatus;
    case appkit::SingleInstance::Role::Unreachable:
        std::fputs("Corvantis is running already but does not answer; end it first.\n", stderr);
        return 1;
    }

    AppDelegate delegate;
    std::unique_ptr<MyWindowController> window(MainStoryboard::instantiateInitialController());
    QObject::connect(&instance, &appkit::SingleInstance::showRequested, window.get(),
                     &MyWindowController::showWindow);
    window->show();
    delegate.applicationDidFinishLaunching();
    QApplication::exec();
    delegate.applicationWillTerminate();
    return 0;
}
