#pragma once

#include <QObject>

// The application's delegate: told when the program has started and when it is about to end,
// and does nothing at either.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
};
