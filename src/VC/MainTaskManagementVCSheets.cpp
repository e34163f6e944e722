// Search, the duplication sheet and the blank-file sheet: stand-ins until they are built.
#include "VC/MainTaskManagementVC.h"
#include "Views/ConsoleLog.h"

void MainTaskManagementVC::searchTasks(const QString& keyword) {
    logLine(QStringLiteral("search tasks: ") + keyword);
}

void MainTaskManagementVC::duplicateTaskClicked(int row) {
    logLine(QStringLiteral("duplicate task clicked: %1").arg(row));
}

void MainTaskManagementVC::showBlankSelection() {
    logLine(QStringLiteral("new draft"));
}

void MainTaskManagementVC::closeBlankSelection() {
    logLine(QStringLiteral("close"));
}
