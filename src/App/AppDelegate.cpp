/*
 * Empty launch and end hooks, called once each by main around the event loop.
 */
#include "App/AppDelegate.h"

void AppDelegate::applicationDidFinishLaunching() {}

void AppDelegate::applicationWillTerminate() {}
