// The lists while the user's database is restored from the sync server after the local copy was
// found damaged.
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "VC/AlertSheet.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/TaskTableView.h"

#include <appkit/Localization.h>
#include <appkit/TableView.h>

#include <QLabel>

namespace {

const char* const noticeName = "restoring_notice";

// The notice over a list's rows, made the first time it is needed.
void showNotice(appkit::TableView* table, bool shown) {
    if (!table)
        return;
    QWidget* viewport = table->viewport();
    auto* notice =
        viewport->findChild<QLabel*>(QLatin1String(noticeName), Qt::FindDirectChildrenOnly);
    if (!shown) {
        if (notice)
            notice->hide();
        return;
    }
    if (!notice) {
        notice = new QLabel(viewport);
        notice->setObjectName(QLatin1String(noticeName));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    notice->setText(appkit::localized("RestoringData"));
    notice->setGeometry(viewport->rect().adjusted(12, 0, -12, 0));
    notice->show();
    notice->raise();
}

} // namespace

void MainTaskManagementVC::showRestoringState() {
    // The sync layer says when a restore begins and ends.
    if (!restoreWatch_.isValid())
        restoreWatch_ = observeUserRealmRestore(
            [self = QPointer<MainTaskManagementVC>(this)](bool, const QStringList& notRecovered) {
                if (!self)
                    return;
                self->showRestoringState();
                if (!notRecovered.isEmpty())
                    self->tellAboutUnrecoveredChanges(notRecovered.size());
            });
    const bool restoring = isUserRealmRestoring();
    // The damage was found as the database opened, so nothing is observed yet: the new database
    // is, and its clients appear as they come back.
    if (restoring && !realmClients && !reloadingForRestore_) {
        reloadingForRestore_ = true;
        loadClients();
        reloadingForRestore_ = false;
        return;
    }
    showNotice(clientListTableView, restoring);
    showNotice(taskListTableView, restoring);
    if (!restoring) {
        toldAboutRestore_ = false;
        return;
    }
    if (toldAboutRestore_)
        return;
    toldAboutRestore_ = true;
    logLine(QStringLiteral("the local data was damaged and is being restored"));
    beginSheet(this,
               makeAlert(appkit::localized("LocalDataDamaged"),
                         appkit::localized("LocalDataDamagedInfo"), {appkit::localized("Close")}));
}

void MainTaskManagementVC::tellAboutUnrecoveredChanges(qsizetype count) {
    // The sync layer has logged each one with its reason.
    beginSheet(this, makeAlert(appkit::localized("RecoveredChangesLeftOut"),
                               appkit::localized("RecoveredChangesLeftOutInfo").arg(count),
                               {appkit::localized("Close")}));
}
