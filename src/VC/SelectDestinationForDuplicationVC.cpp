/*
 * Drives the sheet on which the user picks a destination client. On load it builds the interface,
 * connects the two buttons and makes itself the table's delegate and data source. It then fetches
 * the clients in display order with an observer that reloads the table on every change. Each row
 * view carries its client's id, and a selection change stores that id in pickedClientId_, which
 * Duplicate hands to the delegate. The kept state is the id, not the row, so inserts and deletes
 * elsewhere leave the pick on its client.
 */
#include "VC/SelectDestinationForDuplicationVC.h"

#include "Realm/ConsoleLog.h"
#include "Realm/ListOrder.h"
#include "Realm/RealmModels.h"
#include "VC/ResultRows.h"
#include "Views/MainTaskVCDelegate.h"
#include "Views/SimpleCellView.h"
#include "Views/ViewColors.h"
#include "ui_destination_for_duplicate.h"

#include <appkit/Localization.h>
#include <appkit/TableView.h>

SelectDestinationForDuplicationVC::SelectDestinationForDuplicationVC(QWidget* window)
    : SheetController(window) {}

// The table is unhooked from this data source first, so it cannot call back into a destroyed
// controller.
SelectDestinationForDuplicationVC::~SelectDestinationForDuplicationVC() {
    if (tableview)
        tableview->setDataSource(nullptr);
}

void SelectDestinationForDuplicationVC::viewDidLoad() {
    ui_ = std::make_unique<Ui::SelectDestinationForDuplicationVC>();
    ui_->setupUi(this);
    // The interface file holds the English texts; the sheet speaks the user's language.
    ui_->closeButton->setText(appkit::localized("Close"));
    ui_->duplicateButton->setText(appkit::localized("Duplicate"));
    tableview = ui_->tableview;
    // The rows' client names are white, so the list lies on the window's accent colour.
    QPalette colours = tableview->palette();
    colours.setColor(QPalette::Base, windowAccentColor());
    colours.setColor(QPalette::Highlight, windowAccentColor().darker(160));
    tableview->setPalette(colours);
    connect(ui_->duplicateButton, &QPushButton::clicked, this,
            &SelectDestinationForDuplicationVC::duplicateIsClicked);
    connect(ui_->closeButton, &QPushButton::clicked, this,
            &SelectDestinationForDuplicationVC::closeIsClicked);
    tableview->setDelegate(this);
    tableview->setDataSource(this);
    loadDestinationClients();
}

void SelectDestinationForDuplicationVC::loadDestinationClients() {
    realmClients = clientsInDisplayOrder();
    logLine(QStringLiteral("total-client-is: %1").arg(realmClients ? realmClients->size() : 0));
    if (realmClients) {
        // The observer captures a QPointer instead of this, so a notification arriving after the
        // sheet is destroyed is dropped.
        clientsToken_ = realmClients->observe([self = QPointer<SelectDestinationForDuplicationVC>(
                                                   this)](const store::CollectionChange& change) {
            if (self)
                self->clientsChanged(change);
        });
    } else {
        // With no results the token is replaced by an empty one, so no earlier observation token
        // stays held here.
        clientsToken_ = store::NotificationToken();
    }
    if (tableview)
        tableview->reloadData();
}

void SelectDestinationForDuplicationVC::clientsChanged(const store::CollectionChange& change) {
    // On an observation error the token is invalidated and the rows are left as last loaded.
    if (change.type == store::CollectionChange::Type::error) {
        logLine(QStringLiteral("client list observation failed: ") + change.error);
        clientsToken_.invalidate();
        return;
    }
    // The reload reselects the picked client at its new row, or selects nothing (-1) when no
    // client is picked.
    if (tableview)
        tableview->reloadDataSelecting(pickedClientId_ ? rowOfClient(*pickedClientId_) : -1);
}

int SelectDestinationForDuplicationVC::rowOfClient(const QString& clientId) const {
    return rowOfId(realmClients, clientId);
}

void SelectDestinationForDuplicationVC::tableSelectionDidChange(appkit::TableView& table) {
    const int row = table.selectedRow();
    // The cell's id is preferred over realmClients[row], because the results may have changed
    // under the row the user clicked. The results are read only when the row has no cell, and
    // holdsRow keeps that read in range.
    if (row >= 0) {
        // The client of the row as the user saw it.
        if (auto* cell = qobject_cast<SimpleCellView*>(table.viewAtColumn(0, row, true)))
            pickedClientId_ = cell->id;
        else if (holdsRow(realmClients, row))
            pickedClientId_ = realmClients->at(static_cast<std::size_t>(row)).id;
        return;
    }
    // The picked client's row went with the client: it stays picked, and the copy tells the user
    // that it is gone. Otherwise the user chose none.
    if (pickedClientId_ && !fetchClient(*pickedClientId_).notThere())
        pickedClientId_.reset();
}

void SelectDestinationForDuplicationVC::duplicateIsClicked() {
    logLine(QStringLiteral("duplicate is clicked"));
    // Duplicate does nothing without a delegate, a loaded table or a picked client.
    if (!delegate || !tableview)
        return;
    if (!pickedClientId_)
        return;
    logLine(QStringLiteral("selected!"));
    const QString clientId = *pickedClientId_;
    // The fetch only serves the log; the delegate gets the id even when the client has since been
    // deleted.
    if (const std::optional<ClientItem> client = fetchClient(clientId).optional())
        logLine(client->name);
    logLine(clientId);
    delegate->duplicationDestinationSelected(clientId);
}

void SelectDestinationForDuplicationVC::closeIsClicked() {
    dismissController();
}

int SelectDestinationForDuplicationVC::numberOfRows(appkit::TableView&) {
    return realmClients ? static_cast<int>(realmClients->size()) : 0;
}

int SelectDestinationForDuplicationVC::heightOfRow(appkit::TableView&, int) {
    // Every row is a fixed 20 px high.
    return 20;
}

QWidget* SelectDestinationForDuplicationVC::viewForRow(appkit::TableView&, int row) {
    if (!holdsRow(realmClients, row))
        return nullptr;
    const ClientItem client = realmClients->at(static_cast<std::size_t>(row));
    // Each call builds a new cell. Its id is what tableSelectionDidChange reads back.
    auto* cell = new SimpleCellView;
    cell->setupSimpleLabel(client.name);
    cell->id = client.id;
    return cell;
}
