#pragma once

class MainTaskManagementVC;
class MyWindowController;

// What the program's main interface file holds: the main window with its controller and menu,
// and the main view controller as the window's content.
class MainStoryboard {
public:
    // The main window, its content loaded, not yet shown. The caller owns it; the window owns
    // the content, `content` when given (tests give one of their own), a new one otherwise.
    static MyWindowController*
    instantiateInitialController(MainTaskManagementVC* content = nullptr);
    // The content of a window made by instantiateInitialController.
    static MainTaskManagementVC* contentViewController(MyWindowController& window);
};
