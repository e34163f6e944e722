#pragma once

#include "Realm/ClientItem.h"
#include "VC/SheetController.h"

#include <appkit/TableDataSource.h>
#include <appkit/TableDelegate.h>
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
// client and reports the chosen one's id to its delegate, which makes the copy and closes it.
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
    // Every client in display order, read once when the view loads.
    std::optional<store::Results<ClientItem>> realmClients;

    void loadDestinationClients();
    // Actions of the sheet's two buttons.
    void duplicateIsClicked();
    void closeIsClicked();

    int numberOfRows(appkit::TableView& table) override;
    int heightOfRow(appkit::TableView& table, int row) override;
    QWidget* viewForRow(appkit::TableView& table, int row) override;

protected:
    void viewDidLoad() override;

private:
    std::unique_ptr<Ui::SelectDestinationForDuplicationVC> ui_;
};
