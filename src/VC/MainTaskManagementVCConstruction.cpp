// Building the main window when the controller's view loads: the looks of the interface file's
// panels, and every control made in code with its tag, size and place.
#include "Browser/WorkSpaceScrollView.h"
#include "VC/DatePicker.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/RowDragPayload.h"
#include "Views/CusButton.h"
#include "Views/CusClientTableRowView.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTabButton.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/LayoutHelpers.h"
#include "Views/TaskTableView.h"
#include "Views/ViewColors.h"

#include <appkit/Fonts.h>
#include <appkit/Images.h>
#include <appkit/LinkDetection.h>
#include <appkit/Localization.h>
#include <appkit/MainQueue.h>
#include <appkit/TableView.h>

#include <QSplitter>
#include <QTimer>

namespace {

using Edge = LayoutAttribute;

// Space between the task list column's dividers and the tabs and new-task field inside it.
constexpr qreal columnMargin = 8;

// Reparenting a widget hides it in Qt, so show() is needed for the view to appear. Callers that
// want the view hidden must hide it again afterwards.
void addSubview(QWidget* container, QWidget* view) {
    view->setParent(container);
    view->show();
}

// Fixed size, then one constraint per edge given, all against `container`.
void place(QWidget* view, QWidget* container, ViewKind kind, qreal width, qreal height) {
    // The view becomes a child of the container before its size constraints are added.
    addSubview(container, view);
    sizeConstraints(view, kind, width, height);
}

// Ties the same edge of the view and the container, and the container holds the constraint. The
// calls in this file pass negative constants for right and bottom edges and positive ones for left
// and top, so with -13 the add-client button's right edge sits 13 inside the panel's right edge.
void pin(QWidget* view, QWidget* container, Edge edge, qreal constant) {
    addEdgeConstraint(view, container, container, edge, edge, constant);
}

// The button is square, `size` on each side, with its icon drawn at `iconSize`: the add-client
// button is 48 with a 30 icon. The icon is set after the button is placed.
void setupRoundButton(CusRoundButton* button, MainTaskVCDelegate* delegate,
                      std::optional<QColor> bgColor, qint64 tag, const QString& icon,
                      qreal iconSize, QWidget* container, qreal size) {
    button->setBgColor(bgColor);
    button->setTag(tag);
    button->setDelegate(delegate);
    place(button, container, ViewKind::button, size, size);
    button->setIcon(icon, iconSize);
}

// Every labelled button gets a white border; its title is the localized text for `titleKey`.
void setupLabelledButton(CusButton* button, MainTaskVCDelegate* delegate, const QColor& bgColor,
                         qint64 tag, const char* titleKey, QWidget* container, qreal width,
                         qreal height) {
    button->setBgColor(bgColor);
    button->setBorderColor(QColor(Qt::white));
    button->setTag(tag);
    button->setDelegate(delegate);
    place(button, container, ViewKind::button, width, height);
    button->setupButtonLabel(appkit::localized(titleKey));
}

// A floating card of the window: white, rounded, with a shadow; hidden until asked for.
void setupFloatingPanel(LayerView* panel, qreal shadowAlpha) {
    // Panels built this way are hidden and fully transparent, so showing one needs the opacity
    // raised as well as show().
    LayerStyle style;
    style.backgroundColor = QColor(Qt::white);
    style.cornerRadius = 5;
    panel->setLayerStyle(style);
    panel->setShadow(LayerShadow{rgb(0, 0, 0, shadowAlpha), QPointF(0, 0), 5});
    setLayerOpacity(panel, 0);
    panel->hide();
}

// A read-only, unselectable, borderless label with no background of its own.
void setupLabel(TextField* field, const QFont& font, const QColor& color) {
    field->setFont(font);
    field->setTextColor(color);
    field->setBordered(false);
    field->setEditable(false);
    field->setSelectable(false);
    field->setDrawsBackground(false);
}

// A table of the window: told apart by its tag, served by the controller, with no frame.
void setupTable(appkit::TableView* table, TableTag tag, MainTaskManagementVC* controller) {
    // The tag is what the data-source methods switch on to tell the four tables apart.
    table->setTag(static_cast<int>(tag));
    table->setFrameShape(QFrame::NoFrame);
    // The controller is both delegate and data source of every table set up here.
    table->setDelegate(controller);
    table->setDataSource(controller);
}

// The client and task lists: clear, with rows dragged to reorder them, and the selection shown
// by the cells rather than by the rows.
void setupListTable(appkit::TableView* table, TableTag tag, MainTaskManagementVC* controller) {
    setupTable(table, tag, controller);
    // Neither the table nor its viewport paints a background, so the panel behind shows through.
    table->setAutoFillBackground(false);
    table->viewport()->setAutoFillBackground(false);
    // Only drags carrying kRowDragMimeType are accepted as drops.
    table->registerForDraggedTypes({kRowDragMimeType});
    CusClientTableRowView::applyTo(*table);
}

} // namespace

// The order matters where one step refers to another's widgets. The new-client panel is pinned to
// the add-client button, so the button comes first. The search-result panel is raised above the
// date-picker panel, so it is built after it. The row menus are wired last, once the tables exist.
// Account services are configured before any panel is built.
void MainTaskManagementVC::viewDidLoad() {
    accountSession_.configureServices();

    setupClientListPanel();
    setupAddClientButton();
    setupRefreshButton();
    setupClockLabel();
    setupNewClientPanel();
    setupNewTaskField();
    setupClientTable();
    setupMainHeader();
    setupSearchField();
    setupSortTabs();
    setupTaskDetailPanel();
    setupTaskTable();
    setupTaskHeader();
    // The splitter handles take the same 0.88 grey as the divider panels.
    const QString dividerStyle =
        QStringLiteral("QSplitter::handle { background-color: %1; }").arg(grey(0.88).name());
    horizontalSplitView->setStyleSheet(dividerStyle);
    setupMemoView();
    setupWorkspaceHeader();
    setupWorkspaceTable();
    // The workspace scroll view's delegate is a plain field, set directly.
    workspaceScrollView->delegate = this;
    setupDatePickerPanel();
    setupSearchResultPanel();
    setupControlActions();

    // 3600 * 1000 ms is one hour. A QTimer's first timeout comes one interval after start(), so
    // the first deadline check runs an hour after load, not at load.
    checkDeadlineTimer->setInterval(3600 * 1000);
    connect(checkDeadlineTimer, &QTimer::timeout, this, &MainTaskManagementVC::checkDeadline);
    checkDeadlineTimer->start();
    // didBecomeActive runs each time the application becomes active again.
    appkit::onApplicationBecameActive(this, [this] { didBecomeActive(); });
}

// A null panel is ignored. The colour parts are fractions, as in 0.84. autoFillBackground must be
// on for the palette's Window colour to be painted.
void MainTaskManagementVC::setPanelBackground(QWidget* panel, double red, double green,
                                              double blue) {
    if (!panel)
        return;
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, rgb(red, green, blue));
    panel->setPalette(palette);
}

void MainTaskManagementVC::setupClientListPanel() {
    // The light blue-grey behind the client list and its buttons.
    setPanelBackground(clientListPanel, 0.84, 0.90, 0.92);
}

void MainTaskManagementVC::setupAddClientButton() {
    // A 48-point round button with a 30-point icon, 13 in from the panel's right and bottom edges.
    setupRoundButton(addClientBtn, this, rgb(0.46, 0.66, 0.72),
                     static_cast<qint64>(PanelButtonId::openClientPanel),
                     QStringLiteral("add_user"), 30, clientListPanel, 48);
    pin(addClientBtn, clientListPanel, Edge::right, -13);
    pin(addClientBtn, clientListPanel, Edge::bottom, -13);
}

void MainTaskManagementVC::setupRefreshButton() {
    // A transparent 24-point button, 13 in from the panel's top right corner, above the add-client
    // button.
    setupRoundButton(refreshBtn, this, QColor(Qt::transparent),
                     static_cast<qint64>(PanelButtonId::refreshLists), QStringLiteral("refresh"),
                     24, clientListPanel, 24);
    pin(refreshBtn, clientListPanel, Edge::right, -13);
    pin(refreshBtn, clientListPanel, Edge::top, 13);
}

// The label is placed on the controller's own view, 15 from its top left, and raised so the panels
// do not cover it.
void MainTaskManagementVC::setupClockLabel() {
    setupLabel(currentDateAndTimerLabel, appkit::font(QStringLiteral("Helvetica"), 15),
               rgb(0.22, 0.47, 0.55));
    currentDateAndTimerLabel->setBackgroundColor(QColor(Qt::transparent));
    place(currentDateAndTimerLabel, this, ViewKind::textField, 180, 18);
    pin(currentDateAndTimerLabel, this, Edge::left, 15);
    pin(currentDateAndTimerLabel, this, Edge::top, 15);
    currentDateAndTimerLabel->raise();

    // tick runs every 1000 ms, once a second, from load on.
    dateTimer->setInterval(1000);
    connect(dateTimer, &QTimer::timeout, this, &MainTaskManagementVC::tick);
    dateTimer->start();
}

void MainTaskManagementVC::setupNewClientPanel() {
    // The panel lives inside the client list panel, not on the controller's view.
    setupFloatingPanel(newClientPanel, 0.5);
    addSubview(clientListPanel, newClientPanel);
    // addSubview showed the panel again after setupFloatingPanel hid it, so it is hidden once
    // more.
    newClientPanel->hide();
    sizeConstraints(newClientPanel, ViewKind::plainView, 168, 83);
    pin(newClientPanel, clientListPanel, Edge::centerX, 0);
    // The panel's bottom sits 20 above the add-client button's top, so addClientBtn must already
    // be placed.
    addEdgeConstraint(newClientPanel, addClientBtn, clientListPanel, Edge::bottom, Edge::top, -20);

    // The identifiers new_client, new_task, search, task_title and client tell apart the fields
    // that all share the controller as delegate.
    nameTextField->setPlaceholder(appkit::localized("EnterListName"));
    nameTextField->setIdentifier(QStringLiteral("new_client"));
    nameTextField->setDelegate(this);
    place(nameTextField, newClientPanel, ViewKind::textField, 150, 27);
    pin(nameTextField, newClientPanel, Edge::centerX, 0);
    pin(nameTextField, newClientPanel, Edge::top, 10);

    // The Add button is not kept in a member; it reaches the controller only through its addClient
    // tag, and its parent panel owns it.
    auto* addButton = new CusButton;
    setupLabelledButton(addButton, this, rgb(0.46, 0.65, 0.71),
                        static_cast<qint64>(PanelButtonId::addClient), "Add", newClientPanel, 150,
                        27);
    pin(addButton, newClientPanel, Edge::centerX, 0);
    pin(addButton, newClientPanel, Edge::bottom, -10);
}

void MainTaskManagementVC::setupNewTaskField() {
    taskTextField->setPlaceholder(appkit::localized("TaskName"));
    taskTextField->setDelegate(this);
    taskTextField->setIdentifier(QStringLiteral("new_task"));
    // As wide as its column less the margins, with the column as it is resized.
    addSubview(taskListPanel, taskTextField);
    // A fixed height of 27 with no second view. The width comes from the two side pins: in a
    // column 300 wide the field is 300 - 2 * 8 = 284.
    addEdgeConstraint(taskTextField, nullptr, taskListPanel, Edge::height, Edge::height, 27);
    pin(taskTextField, taskListPanel, Edge::left, columnMargin);
    pin(taskTextField, taskListPanel, Edge::right, -columnMargin);
    // Fifty from the top, below the 40-high tabs pinned at top 0, leaves a 10-point gap.
    pin(taskTextField, taskListPanel, Edge::top, 50);
}

void MainTaskManagementVC::setupClientTable() {
    // The client table gets the list-table looks and drag support.
    setupListTable(clientListTableView, TableTag::clientTable, this);
}

void MainTaskManagementVC::setupMainHeader() {
    // The header is white, with its client name centred in both directions.
    setPanelBackground(mainHeader, 1, 1, 1);
    setupLabel(clientNameLabel, appkit::font(QStringLiteral("Helvetica-Bold"), 15),
               darkTextColor());
    // Empty until a client is chosen; deleting the chosen client empties it again.
    clientNameLabel->setStringValue(QString());
    clientNameLabel->setAlignment(Qt::AlignHCenter);
    place(clientNameLabel, mainHeader, ViewKind::textField, 150, 25);
    pin(clientNameLabel, mainHeader, Edge::centerX, 0);
    pin(clientNameLabel, mainHeader, Edge::centerY, 0);
    setPanelBackground(mainHeaderDivider, 0.88, 0.88, 0.88);
}

// Box and field share the right pin of -7 but differ in width, 160 against 128. The field's left
// edge therefore sits 32 inside the box, and the 18-point icon, 7 from the box's left, fills 7 to
// 25 of that gap.
void MainTaskManagementVC::setupSearchField() {
    // Added before the field, so the field, added later, is stacked above the box.
    auto* box = new LayerView;
    LayerStyle boxStyle;
    boxStyle.backgroundColor = grey(0.98);
    boxStyle.borderColor = grey(0.72);
    boxStyle.borderWidth = 1;
    boxStyle.cornerRadius = 4;
    box->setLayerStyle(boxStyle);
    place(box, mainHeader, ViewKind::plainView, 160, 30);
    pin(box, mainHeader, Edge::right, -7);
    pin(box, mainHeader, Edge::centerY, 0);

    // The field is transparent and borderless, so the box's fill and border are what show.
    LayerStyle fieldStyle;
    fieldStyle.backgroundColor = QColor(Qt::transparent);
    fieldStyle.borderColor = QColor(Qt::transparent);
    fieldStyle.borderWidth = 0;
    fieldStyle.cornerRadius = 4;
    searchTextField->setLayerStyle(fieldStyle);
    const QFont font = appkit::font(QStringLiteral("Helvetica"), 15);
    searchTextField->setFont(font);
    searchTextField->setTextColor(darkTextColor());
    searchTextField->setDelegate(this);
    searchTextField->setIdentifier(QStringLiteral("search"));
    searchTextField->setPlaceholderString(appkit::localized("Search"));
    // The placeholder uses the field's own font in a light grey.
    searchTextField->setPlaceholderAttributes(rgb(0.76, 0.77, 0.76), font);
    place(searchTextField, mainHeader, ViewKind::textField, 128, 30);
    pin(searchTextField, mainHeader, Edge::right, -7);
    pin(searchTextField, mainHeader, Edge::centerY, 0);

    auto* icon = new ImageView;
    icon->setImage(appkit::image(QStringLiteral("search")));
    place(icon, mainHeader, ViewKind::plainView, 18, 18);
    addEdgeConstraint(icon, box, mainHeader, Edge::left, Edge::left, 7);
    addEdgeConstraint(icon, box, mainHeader, Edge::centerY, Edge::centerY, 0);
}

// Builds the three sort tabs of the task column, ALL, ONGOING and DONE, and gives each a tag, a
// size, a title, a click handler and a place.
void MainTaskManagementVC::setupSortTabs() {
    setPanelBackground(taskListPanel, 1, 1, 1);
    const struct {
        CusTabButton* tab;
        const char* titleKey;
        Edge edge;
        qreal constant;
    } tabs[] = {{tabAllBtn, "ALL", Edge::left, columnMargin},
                {tabOngoingBtn, "ONGOING", Edge::centerX, 0},
                {tabDoneBtn, "DONE", Edge::right, -columnMargin}};
    int tag = 0;
    for (const auto& entry : tabs) {
        CusTabButton* tab = entry.tab;
        tab->setBgColor(QColor(Qt::white));
        // Tags follow the array order: ALL 0, ONGOING 1, DONE 2.
        tab->setTag(tag++);
        place(tab, taskListPanel, ViewKind::button, 62, 40);
        tab->setTabTitle(appkit::localized(entry.titleKey));
        tab->setupBottomBorder();
        // Each tab passes itself, so the handler can tell which tab was clicked.
        connect(tab, &CusTabButton::clicked, this,
                [this, tab] { sortTabBtnIsClickedWithSender(tab); });
        // The outer tabs keep the column's margin from its dividers, so the three stand evenly.
        pin(tab, taskListPanel, entry.edge, entry.constant);
        pin(tab, taskListPanel, Edge::top, 0);
        // Only the All tab starts in its active colour; the other two start inactive.
        if (tab != tabAllBtn)
            tab->setTabColor(tab->inactiveColor);
    }
    setPanelBackground(taskListPanelDivider, 0.88, 0.88, 0.88);
    // Raised so the divider stays above the tabs and field added to the column.
    taskListPanelDivider->raise();
}

void MainTaskManagementVC::setupTaskDetailPanel() {
    // The near-white background of the task detail column.
    setPanelBackground(taskDetailPanel, 0.98, 0.98, 0.98);
}

void MainTaskManagementVC::setupTaskTable() {
    setupListTable(taskListTableView, TableTag::taskTable, this);
    // The task table also gets the controller as its custom delegate, which the client table does
    // not.
    taskListTableView->setCusdelegate(this);
}

void MainTaskManagementVC::setupTaskHeader() {
    setPanelBackground(taskHeader, 1, 1, 1);
    // A transparent 27-point button with a 27-point icon, 9 from the header's left, starting with
    // its inactive done icon.
    setupRoundButton(doneBtn, this, QColor(Qt::transparent),
                     static_cast<qint64>(PanelButtonId::toggleDone),
                     QStringLiteral("done_inactive"), 27, taskHeader, 27);
    pin(doneBtn, taskHeader, Edge::left, 9);
    pin(doneBtn, taskHeader, Edge::centerY, 0);
    setPanelBackground(taskHeaderDivider, 0.88, 0.88, 0.88);

    // Unlike the labels, the task title is editable, bordered off and white-backed, and reports to
    // the controller as task_title.
    taskTitleTextField->setStringValue(QString());
    taskTitleTextField->setBackgroundColor(QColor(Qt::white));
    taskTitleTextField->setDrawsBackground(true);
    taskTitleTextField->setFont(appkit::font(QStringLiteral("Helvetica-Bold"), 14));
    taskTitleTextField->setTextColor(darkTextColor());
    taskTitleTextField->setBordered(false);
    taskTitleTextField->setIdentifier(QStringLiteral("task_title"));
    taskTitleTextField->setDelegate(this);

    // The calendar button is not kept in a member; the controller knows it only by its
    // showDatePicker tag.
    auto* calendarButton = new CusRoundButton;
    setupRoundButton(calendarButton, this, QColor(Qt::transparent),
                     static_cast<qint64>(PanelButtonId::showDatePicker), QStringLiteral("calendar"),
                     20, taskHeader, 27);
    pin(calendarButton, taskHeader, Edge::right, -9);
    pin(calendarButton, taskHeader, Edge::centerY, 0);
}

void MainTaskManagementVC::setupMemoView() {
    LayerStyle style;
    style.backgroundColor = rgb(0.96, 0.95, 0.93);
    style.cornerRadius = 5;
    noteView->setLayerStyle(style);
    // A tight, dark shadow (alpha 0.9, radius 2) around the memo card.
    noteView->setShadow(LayerShadow{rgb(0, 0, 0, 0.9), QPointF(0, 0), 2});

    noteTextView->setFrameShape(QFrame::NoFrame);
    // Neither the text view nor its viewport paints a background, and Base is transparent too, so
    // the card's colour shows through.
    noteTextView->viewport()->setAutoFillBackground(false);
    noteTextView->setAutoFillBackground(false);
    noteTextView->setFont(appkit::font(QStringLiteral("Helvetica"), 16));
    noteTextView->setTextColor(darkTextColor());
    QPalette palette = noteTextView->palette();
    palette.setColor(QPalette::Text, darkTextColor());
    palette.setColor(QPalette::Base, QColor(Qt::transparent));
    // Links, visited or not, take the window's accent colour.
    palette.setColor(QPalette::Link, windowAccentColor());
    palette.setColor(QPalette::LinkVisited, windowAccentColor());
    noteTextView->setPalette(palette);
    // The memo is plain text: pasted text takes the memo's own font and colour.
    noteTextView->setAcceptRichText(false);
    // The text view carries its identifier as a dynamic Qt property, where the text fields use
    // setIdentifier.
    noteTextView->setProperty("identifier", QStringLiteral("memo"));
    appkit::setAutomaticLinkDetection(noteTextView, true);
    // The memo card keeps its place while its text view is hidden.
    QSizePolicy policy = noteTextView->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    noteTextView->setSizePolicy(policy);

    // At load the memo card is faded to 0.3 and its text view is hidden.
    setLayerOpacity(noteView, 0.3);
    noteTextView->hide();
}

void MainTaskManagementVC::setupWorkspaceHeader() {
    // Five transparent 28-point buttons, each centred vertically in the header; three of them are
    // not kept in members and are known by their tags.
    setPanelBackground(workspaceHeader, 1, 1, 1);
    auto* importButton = new CusRoundButton;
    auto* newFolderButton = new CusRoundButton;
    auto* openInFinderButton = new CusRoundButton;
    const struct {
        CusRoundButton* button;
        const char* icon;
        PanelButtonId tag;
    } buttons[] = {{workspaceBtn, "workspace", PanelButtonId::selectFolder},
                   {goToParentFolderBtn, "left_arrow", PanelButtonId::parentFolder},
                   {importButton, "import_file", PanelButtonId::importFiles},
                   {newFolderButton, "new_folder", PanelButtonId::newFolder},
                   {openInFinderButton, "new_window", PanelButtonId::openInFinder}};
    for (const auto& entry : buttons) {
        setupRoundButton(entry.button, this, QColor(Qt::transparent),
                         static_cast<qint64>(entry.tag), QString::fromLatin1(entry.icon), 28,
                         workspaceHeader, 28);
        pin(entry.button, workspaceHeader, Edge::centerY, 0);
    }
    // The first two chain from the left (workspace 6 to 34, parent folder 40 to 68) and the last
    // three from the right, each 6 apart.
    pin(workspaceBtn, workspaceHeader, Edge::left, 6);
    addEdgeConstraint(goToParentFolderBtn, workspaceBtn, workspaceHeader, Edge::left, Edge::right,
                      6);
    pin(openInFinderButton, workspaceHeader, Edge::right, -6);
    addEdgeConstraint(newFolderButton, openInFinderButton, workspaceHeader, Edge::right, Edge::left,
                      -6);
    addEdgeConstraint(importButton, newFolderButton, workspaceHeader, Edge::right, Edge::left, -6);

    // The folder title is a grey bold label that shows the localized prompt to choose a working
    // folder at load.
    setupLabel(folderTitleTextField, appkit::font(QStringLiteral("Helvetica-Bold"), 14),
               grey(0.42));
    folderTitleTextField->setBackgroundColor(QColor(Qt::transparent));
    folderTitleTextField->setStringValue(appkit::localized("SelectWorkingFolder"));
}

void MainTaskManagementVC::setupWorkspaceTable() {
    // The tag and the delegates are set before setupFileTable runs.
    setupTable(workspaceTableView, TableTag::fileTable, this);
    setupFileTable();
}

void MainTaskManagementVC::setupDatePickerPanel() {
    setupFloatingPanel(datePickerBaseView, 0.9);
    // Added to the controller's own view, so it floats above every panel; hidden again because
    // addSubview showed it.
    addSubview(this, datePickerBaseView);
    datePickerBaseView->hide();
    // The picker takes the room its parts need in the user's type and language, never less than
    // 140 x 148; the panel keeps its margins around it, and the buttons its width.
    datePicker->ensurePolished();
    // ensurePolished above applies the style first, so sizeHint reflects it. For a hint of 130 x
    // 160 the picker becomes 140 x 160 and the panel 170 x 260.
    const QSize pickerSize = datePicker->sizeHint().expandedTo(QSize(140, 148));
    // The extra 100 in height holds the gaps and buttons below the picker: 10 + picker + 10 + 30 +
    // 10 + 30, leaving 10 at the bottom. The extra 30 in width gives 15 on each side.
    sizeConstraints(datePickerBaseView, ViewKind::plainView, pickerSize.width() + 30,
                    pickerSize.height() + 100);
    // Forty in from the right and 60 down, the same corner as the search-result panel.
    pin(datePickerBaseView, this, Edge::right, -40);
    pin(datePickerBaseView, this, Edge::top, 60);
    datePickerBaseView->raise();

    // The picker starts at the current date and time.
    datePicker->setDateValue(QDateTime::currentDateTime());
    datePicker->setCornerRadius(3);
    QPalette palette = datePicker->palette();
    palette.setColor(QPalette::Window, rgb(0.69, 0.79, 0.82));
    datePicker->setPalette(palette);
    place(datePicker, datePickerBaseView, ViewKind::plainView, pickerSize.width(),
          pickerSize.height());
    pin(datePicker, datePickerBaseView, Edge::centerX, 0);
    pin(datePicker, datePickerBaseView, Edge::top, 10);

    auto* setButton = new CusButton;
    setupLabelledButton(setButton, this, rgb(0.46, 0.65, 0.71),
                        static_cast<qint64>(PanelButtonId::setDeadline), "Set", datePickerBaseView,
                        pickerSize.width(), 30);
    pin(setButton, datePickerBaseView, Edge::centerX, 0);
    // Set sits 10 below the picker and Cancel 10 below Set, each as wide as the picker.
    addEdgeConstraint(setButton, datePicker, datePickerBaseView, Edge::top, Edge::bottom, 10);

    auto* cancelButton = new CusButton;
    setupLabelledButton(cancelButton, this, grey(0.71),
                        static_cast<qint64>(PanelButtonId::cancelDatePicker), "Cancel",
                        datePickerBaseView, pickerSize.width(), 30);
    // White would hardly stand out from the light grey.
    cancelButton->label()->setTextColor(darkTextColor());
    pin(cancelButton, datePickerBaseView, Edge::centerX, 0);
    addEdgeConstraint(cancelButton, setButton, datePickerBaseView, Edge::top, Edge::bottom, 10);
}

void MainTaskManagementVC::setupSearchResultPanel() {
    setupFloatingPanel(searchResultPanel, 0.9);
    // A fixed 240 x 330 card.
    sizeConstraints(searchResultPanel, ViewKind::plainView, 240, 330);
    pin(searchResultPanel, this, Edge::right, -40);
    pin(searchResultPanel, this, Edge::top, 60);
    // Above the deadline-picker panel, which shares its corner.
    searchResultPanel->raise();

    // The title is owned by the panel and not kept in a member.
    auto* title = new TextField;
    setupLabel(title, appkit::font(QStringLiteral("Helvetica"), 15), darkTextColor());
    title->setStringValue(appkit::localized("SearchResult"));
    title->setBackgroundColor(QColor(Qt::white));
    title->setDrawsBackground(true);
    title->setAlignment(Qt::AlignHCenter);
    place(title, searchResultPanel, ViewKind::textField, 110, 22);
    pin(title, searchResultPanel, Edge::centerX, 0);
    pin(title, searchResultPanel, Edge::top, 16);

    auto* closeButton = new CusRoundButton;
    setupRoundButton(closeButton, this, QColor(Qt::transparent),
                     static_cast<qint64>(PanelButtonId::closeSearch), QStringLiteral("close_black"),
                     28, searchResultPanel, 28);
    // The close button is explicitly enabled.
    closeButton->setEnabled(true);
    pin(closeButton, searchResultPanel, Edge::right, -8);
    pin(closeButton, searchResultPanel, Edge::top, 8);

    // The search table gets only the common setup and the row-view looks: no drag registration,
    // and its background is left as it is.
    setupTable(taskSearchResultTableView, TableTag::searchResultTable, this);
    CusClientTableRowView::applyTo(*taskSearchResultTableView);
}
