/*
 * Builds warning alerts and shows them as sheets on the window that holds a given view.
 */
#include "VC/AlertSheet.h"

#include <QWidget>

appkit::Alert makeAlert(const QString& message, const QString& information,
                        const QStringList& buttons) {
    appkit::Alert alert;
    alert.setAlertStyle(appkit::AlertStyle::Warning);
    alert.setMessageText(message);
    alert.setInformativeText(information);
    // Buttons are added in list order.
    for (const QString& title : buttons)
        alert.addButton(title);
    return alert;
}

void beginSheet(QWidget* view, const appkit::Alert& alert, std::function<void(int)> completion) {
    // When window() gives null, nothing is shown and the completion is dropped without being
    // called.
    if (QWidget* sheetWindow = view->window())
        alert.beginSheetModalForWindow(sheetWindow, std::move(completion));
}
