#pragma once

#include "Realm/ClientItem.h"
#include "VC/SheetController.h"

#include <appkit/TableDataSource.h>
#include <appkit/TableDelegate.h>
#include <store/CollectionChange.h>
#include <store/NotificationToken.h>
#include <store/Results.h>

#include <QPointer>

#include <memory>
#include <optional>

class MainTaskVCDelegate;

namespace appkit {
class TableView;
}
namespace Ui {
class SelectDestinationForDuplicationVC;
}

// The sheet on which the user picks the client that a task is copied into. It lists every
// client, following the database while it is open, and reports the id of the client the user
// picked to its delegate, which makes the copy and closes it.
class SelectDestinationForDuplicationVC : public SheetController,
                                          public appkit::TableDataSource,
                                          public appkit::TableDelegate {
    Q_OBJECT
public:
    explicit SelectDestinationForDuplicationVC(QWidget* window);
    ~SelectDestinationForDuplicationVC() override;

    // Not owned; set by the presenter.
    MainTaskVCDelegate* delegate = nullptr;
    QPointer<appkit::TableView> tableview;
    // Every client in display order, observed from when the view loads.
    std::optional<store::Results<ClientItem>> realmClients;

    void loadDestinationClients();
    // The id of the client the user picked; it stays when that client is deleted meanwhile, so
    // that the copy can say so.
    const std::optional<QString>& pickedClientId() const { return pickedClientId_; }
    // Actions of the sheet's two buttons.
    void duplicateIsClicked();
    void closeIsClicked();

    int numberOfRows(appkit::TableView& table) override;
    int heightOfRow(appkit::TableView& table, int row) override;
    QWidget* viewForRow(appkit::TableView& table, int row) override;
    void tableSelectionDidChange(appkit::TableView& table) override;

protected:
    void viewDidLoad() override;

private:
    // The list changed while the sheet is open: the rows show it, the picked client stays picked.
    void clientsChanged(const store::CollectionChange& change);
    int rowOfClient(const QString& clientId) const;

    std::unique_ptr<Ui::SelectDestinationForDuplicationVC> ui_;
    store::NotificationToken clientsToken_;
    std::optional<QString> pickedClientId_;
};
