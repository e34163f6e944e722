/*
 * Builds the main window with the view controller as its central content, loads that content's
 * view at once, and routes the window's login menu item to it.
 */
#include "App/MainStoryboard.h"

#include "App/MyWindowController.h"
#include "VC/MainTaskManagementVC.h"
#include "ui_MyWindowController.h"

#include <QAction>

MyWindowController* MainStoryboard::instantiateInitialController(MainTaskManagementVC* content) {
    auto* window = new MyWindowController;
    if (!content)
        content = new MainTaskManagementVC;
    window->setCentralWidget(content);
    content->loadViewIfNeeded();
    // The content is the connection's context, so the menu stops reaching it once the content is
    // destroyed.
    QObject::connect(window->ui().loginMenuItem, &QAction::triggered, content,
                     [content] { content->loginMenuItemSelected(); });
    return window;
}

MainTaskManagementVC* MainStoryboard::contentViewController(MyWindowController& window) {
    return qobject_cast<MainTaskManagementVC*>(window.centralWidget());
}
