#include "App/AppDelegate.h"
#include "App/MainStoryboard.h"
#include "App/MyWindowController.h"

#include <appkit/SingleInstance.h>

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvantis"));
    // The window hides when closed; only quitting ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch shows the running program's window instead.
    appkit::SingleInstance instance(QStringLiteral("corvantis"));
    switch (instance.start()) {
    case appkit::SingleInstance::Role::Primary:
        break;
    case appkit::SingleInstance::Role::HandedOff:
        return 0;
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
