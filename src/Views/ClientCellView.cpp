/*
 * Builds and lays out a client row. The constructor creates the status bar, name and counter
 * hidden. The three setup methods then style, constrain and show them: the name is anchored to the
 * status bar's right edge, and the counter to the row's right edge. Once both labels are shown,
 * fitNameBesideCounter caps the name's width on every resize so that it stops short of the
 * counter. The count setters recolour the counter later.
 */
#include "Views/ClientCellView.h"

#include "Views/DeadlineColors.h"
#include "Views/DesktopControls.h"
#include "Views/LayoutHelpers.h"

#include <appkit/Fonts.h>

namespace {

const QColor& counterIdleColor() {
    // A function-local static builds each colour once, on first use, and every cell shares it.
    static const QColor color = rgb(0.75, 0.81, 0.82);
    return color;
}

const QColor& counterBlue() {
    static const QColor color = rgb(0.46, 0.66, 0.72);
    return color;
}

// The counter keeps clear of the row's right edge, and the name clear of the counter.
constexpr qreal counterRightMargin = 8;
constexpr int nameCounterGap = 8;
constexpr int nameWidth = 160;

} // namespace

ClientCellView::ClientCellView(QWidget* parent)
    : QWidget(parent), label_(new TextField(this)), taskCounterLabel_(new TextField(this)),
      statusBar_(new LayerView(this)) {
    // The children stay hidden until their setup runs, so a skipped setup shows nothing of them.
    label_->hide();
    taskCounterLabel_->hide();
    statusBar_->hide();
}

QColor ClientCellView::selectedStatusColor() {
    return rgb(0.46, 0.65, 0.72);
}

void ClientCellView::setupStatusBar() {
    statusBar_->setLayerBackgroundColor(selectedStatusColor());
    // A 4 × 30 bar at the row's left edge, centred vertically.
    sizeConstraints(statusBar_, ViewKind::plainView, 4, 30);
    addEdgeConstraint(statusBar_, this, this, LayoutAttribute::left, LayoutAttribute::left, 0);
    addEdgeConstraint(statusBar_, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY,
                      0);
    statusBar_->show();
}

void ClientCellView::setupClientNameLabel(const QString& name) {
    label_->setFont(appkit::font(QStringLiteral("Helvetica"), 15));
    label_->setStringValue(name);
    label_->setTextColor(darkTextColor());
    label_->setBordered(false);
    label_->setEditable(true);
    label_->setSelectable(true);
    // A click on the name selects the row; a double click renames.
    label_->setEditTrigger(TextField::EditTrigger::doubleClick);
    label_->setDrawsBackground(false);
    sizeConstraints(label_, ViewKind::textField, nameWidth, 18);
    addEdgeConstraint(label_, statusBar_, this, LayoutAttribute::left, LayoutAttribute::right, 9);
    addEdgeConstraint(label_, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    label_->show();
}

void ClientCellView::setupTaskCounterLabel() {
    taskCounterLabel_->setFont(appkit::font(QStringLiteral("Helvetica"), 15));
    // Shows whatever count was set before setup, 0 by default.
    taskCounterLabel_->setStringValue(QString::number(remainingTask_));
    taskCounterLabel_->setTextColor(rgb(0.22, 0.47, 0.55));
    taskCounterLabel_->setBordered(false);
    taskCounterLabel_->setEditable(false);
    taskCounterLabel_->setSelectable(false);
    taskCounterLabel_->setBackgroundColor(counterIdleColor());
    taskCounterLabel_->setDrawsBackground(true);
    taskCounterLabel_->setAlignment(Qt::AlignHCenter);
    LayerStyle layer = taskCounterLabel_->layerStyle();
    layer.cornerRadius = 9;
    taskCounterLabel_->setLayerStyle(layer);
    // Clicks pass through the counter to the row beneath it.
    taskCounterLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sizeConstraints(taskCounterLabel_, ViewKind::textField, 30, 18);
    addEdgeConstraint(taskCounterLabel_, this, this, LayoutAttribute::right, LayoutAttribute::right,
                      -counterRightMargin);
    addEdgeConstraint(taskCounterLabel_, this, this, LayoutAttribute::centerY,
                      LayoutAttribute::centerY, 0);
    taskCounterLabel_->show();
    // The fit runs now, since the counter has just been placed and no resize may follow.
    fitNameBesideCounter();
}

void ClientCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitNameBesideCounter();
}

// The name keeps its width while the row has room for it beside the counter; a narrower row
// narrows it (a maximum width, which its fixed width then gives way to), so the two never
// overlap and the name is elided instead.
void ClientCellView::fitNameBesideCounter() {
    // A hidden label has not been placed by its setup yet, so its position cannot be used.
    if (taskCounterLabel_->isHidden() || label_->isHidden())
        return;
    // Example: with the counter at x 200 and the name at x 13, room is 200 − 8 − 13 = 179, so the
    // name keeps its 160. With the counter at x 150, room is 129 and the name narrows to 129. A
    // counter left of the name gives 0, never a negative width.
    const int room = std::max(0, taskCounterLabel_->x() - nameCounterGap - label_->x());
    label_->setMaximumWidth(std::min(nameWidth, room));
    label_->resize(std::min(nameWidth, room), label_->height());
}

void ClientCellView::setRemainingTaskCount(int count) {
    remainingTask_ = count;
    taskCounterLabel_->setStringValue(QString::number(count));
    // Once a count is set the text is white, replacing setup's teal.
    taskCounterLabel_->setTextColor(Qt::white);
    // A count of zero or less gets the idle grey, any other count the blue.
    taskCounterLabel_->setBackgroundColor(count < 1 ? counterIdleColor() : counterBlue());
}

void ClientCellView::setCounterDeadlineColor(int remainingDays) {
    // This overwrites the background chosen by setRemainingTaskCount, so it takes effect only when
    // called after it.
    taskCounterLabel_->setBackgroundColor(deadlineColor(remainingDays, counterBlue()));
}
