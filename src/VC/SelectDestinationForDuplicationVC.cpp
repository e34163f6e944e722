#include "VC/SelectDestinationForDuplicationVC.h"

#include "Realm/ConsoleLog.h"
#include "Realm/ListOrder.h"
#include "VC/ResultRows.h"
#include "Views/MainTaskVCDelegate.h"
#include "Views/SimpleCellView.h"
#include "Views/ViewColors.h"
#include "ui_destination_for_duplicate.h"

#include <appkit/TableView.h>

SelectDestinationForDuplicationVC::SelectDestinationForDuplicationVC(QWidget* window)
    : SheetController(window) {}

SelectDestinationForDuplicationVC::~SelectDestinationForDuplicationVC() {
    if (tableview)
        tableview->setDataSource(nullptr);
}

void SelectDestinationForDuplicationVC::viewDidLoad() {
    ui_ = std::make_unique<Ui::SelectDestinationForDuplicationVC>();
    ui_->setupUi(this);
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
    if (tableview)
        tableview->reloadData();
}

void SelectDestinationForDuplicationVC::duplicateIsClicked() {
    logLine(QStringLiteral("duplicate is clicked"));
    if (!delegate || !tableview)
        return;
    const int row = tableview->selectedRow();
    if (row < 0)
        return;
    logLine(QStringLiteral("selected!"));
    if (!holdsRow(realmClients, row))
        return;
    const ClientItem client = realmClients->at(static_cast<std::size_t>(row));
    logLine(client.name);
    logLine(client.id);
    delegate->duplicationDestinationSelected(client.id);
}

void SelectDestinationForDuplicationVC::closeIsClicked() {
    dismissController();
}

int SelectDestinationForDuplicationVC::numberOfRows(appkit::TableView&) {
    return realmClients ? static_cast<int>(realmClients->size()) : 0;
}

int SelectDestinationForDuplicationVC::heightOfRow(appkit::TableView&, int) {
    return 20;
}

QWidget* SelectDestinationForDuplicationVC::viewForRow(appkit::TableView&, int row) {
    if (!holdsRow(realmClients, row))
        return nullptr;
    const ClientItem client = realmClients->at(static_cast<std::size_t>(row));
    auto* cell = new SimpleCellView;
    cell->setupSimpleLabel(client.name);
    cell->id = client.id;
    return cell;
}
