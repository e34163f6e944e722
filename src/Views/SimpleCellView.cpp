/*
 * Builds the duplication sheet's client row, whose one label setupSimpleLabel styles in white
 * Helvetica 15, fixes at 200 by 18 and pins to the row's left edge, vertically centred.
 */
#include "Views/SimpleCellView.h"

#include "Views/DesktopControls.h"
#include "Views/LayoutHelpers.h"

#include <appkit/Fonts.h>

SimpleCellView::SimpleCellView(QWidget* parent) : QWidget(parent), label_(new TextField(this)) {
    // Created with the row but kept hidden, so a row that is never set up draws no field.
    label_->hide();
}

void SimpleCellView::setupSimpleLabel(const QString& text) {
    label_->setFont(appkit::font(QStringLiteral("Helvetica"), 15));
    label_->setStringValue(text);
    label_->setTextColor(Qt::white);
    label_->setBordered(false);
    label_->setEditable(true);
    label_->setSelectable(true);
    // A click picks the row; a double click edits.
    label_->setEditTrigger(TextField::EditTrigger::doubleClick);
    label_->setDrawsBackground(false);
    sizeConstraints(label_, ViewKind::textField, 200, 18);
    addEdgeConstraint(label_, this, this, LayoutAttribute::left, LayoutAttribute::left, 0);
    addEdgeConstraint(label_, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    label_->show();
}
