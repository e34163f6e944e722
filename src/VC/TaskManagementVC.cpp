/*
 * Sets up a sample task screen on first showing. showEvent calls loadViewIfNeeded, which builds
 * the interface once and runs viewDidLoad. viewDidLoad binds the table to items and places a red
 * box, a greeting label, a button, the task field, a Save button and a second table with edge
 * constraints. saveBtnIsClicked appends the field's text to items and reloads the table. Its row
 * count follows items, but every row shows an empty widget.
 */
#include "VC/TaskManagementVC.h"

#include "Realm/ConsoleLog.h"
#include "Views/DesktopControls.h"
#include "Views/LayoutHelpers.h"
#include "ui_task_management.h"

#include <appkit/Fonts.h>
#include <appkit/TableView.h>

#include <QPushButton>

namespace {

using Edge = LayoutAttribute;

// Parents the view, fixes its size and shows it. Callers add the edge constraints afterwards.
void placeIn(QWidget* view, QWidget* container, qreal width, qreal height) {
    view->setParent(container);
    sizeConstraints(view, ViewKind::plainView, width, height);
    view->show();
}

} // namespace

TaskManagementVC::TaskManagementVC(QWidget* parent)
    : QWidget(parent), taskTextField(new TextField(this)) {
    // The field exists from construction, so saveBtnIsClicked can always read it, but it stays
    // hidden until viewDidLoad places and shows it.
    taskTextField->hide();
}

TaskManagementVC::~TaskManagementVC() {
    if (tableView)
        tableView->setDataSource(nullptr);
}

void TaskManagementVC::loadViewIfNeeded() {
    // std::exchange sets the flag and returns its old value, so the interface is built and
    // viewDidLoad runs once however often the view is shown.
    if (std::exchange(viewLoaded_, true))
        return;
    ui_ = std::make_unique<Ui::TaskManagementVC>();
    ui_->setupUi(this);
    tableView = ui_->tableView;
    viewDidLoad();
}

void TaskManagementVC::showEvent(QShowEvent* event) {
    // Loading before the base showEvent means the widget is already filled when it first appears.
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void TaskManagementVC::viewDidLoad() {
    logLine(QStringLiteral("work now"));
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->reloadData();

    auto* red = new LayerView;
    red->setLayerBackgroundColor(QColor(Qt::red));
    placeIn(red, this, 300, 100);
    addEdgeConstraint(red, this, this, Edge::centerX, Edge::centerX, 0);
    addEdgeConstraint(red, this, this, Edge::centerY, Edge::centerY, 0);

    auto* greeting = new TextField;
    greeting->setStringValue(QStringLiteral("how do you do"));
    greeting->setFont(appkit::font(QStringLiteral("HiraKakuProN-W3"), 16));
    greeting->setTextColor(QColor(Qt::white));
    greeting->setBackgroundColor(QColor(Qt::green));
    greeting->setDrawsBackground(true);
    placeIn(greeting, this, 200, 80);
    addEdgeConstraint(greeting, this, this, Edge::centerX, Edge::centerX, 0);
    // The greeting's top sits 50 below the red box's bottom edge.
    addEdgeConstraint(greeting, red, this, Edge::top, Edge::bottom, 50);

    // A button with no action, on the red view.
    auto* clickMe = new QPushButton(QStringLiteral("click me"));
    placeIn(clickMe, red, 70, 40);
    addEdgeConstraint(clickMe, red, red, Edge::left, Edge::left, 30);
    addEdgeConstraint(clickMe, red, red, Edge::top, Edge::top, 40);

    taskTextField->setPlaceholderString(QStringLiteral("Type new task name"));
    placeIn(taskTextField, this, 300, 30);
    addEdgeConstraint(taskTextField, this, this, Edge::left, Edge::left, 10);
    // Negative constants pull an edge inward: the field's bottom sits 10 above the view's bottom.
    addEdgeConstraint(taskTextField, this, this, Edge::bottom, Edge::bottom, -10);

    auto* save = new QPushButton(QStringLiteral("Save"));
    connect(save, &QPushButton::clicked, this, &TaskManagementVC::saveBtnIsClicked);
    placeIn(save, this, 80, 30);
    // Save starts 10 to the right of the field and shares its bottom edge.
    addEdgeConstraint(save, taskTextField, this, Edge::left, Edge::right, 10);
    addEdgeConstraint(save, taskTextField, this, Edge::bottom, Edge::bottom, 0);

    // A second table, without a data source.
    auto* sideTable = new appkit::TableView;
    placeIn(sideTable, this, 50, 200);
    addEdgeConstraint(sideTable, this, this, Edge::right, Edge::right, -10);
    addEdgeConstraint(sideTable, this, this, Edge::top, Edge::top, 10);
}

void TaskManagementVC::saveBtnIsClicked() {
    logLine(QStringLiteral("save is clicked"));
    const QString text = taskTextField->stringValue();
    logLine(text);
    // No check is made, so an empty field adds an empty item.
    items.append(text);
    if (tableView)
        tableView->reloadData();
}

int TaskManagementVC::numberOfRows(appkit::TableView&) {
    return static_cast<int>(items.size());
}

int TaskManagementVC::heightOfRow(appkit::TableView&, int) {
    // Every row is 100 high whatever its item.
    return 100;
}

QWidget* TaskManagementVC::viewForRow(appkit::TableView&, int) {
    return new QWidget; // the item's text is not shown
}
