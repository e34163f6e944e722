/*
 * Builds a tab's title and bottom line hidden, until setTabTitle and setupBottomBorder place and
 * show them. setTabColor recolours both at once, which is how the owner marks the chosen tab.
 */
#include "Views/CusTabButton.h"

#include "Views/DesktopControls.h"
#include "Views/LayoutHelpers.h"
#include "Views/ViewColors.h"

#include <appkit/Fonts.h>

CusTabButton::CusTabButton(QWidget* parent)
    : TaggedButton(parent), activeColor(rgb(0.22, 0.47, 0.55)), inactiveColor(grey(0.72)),
      bottomBorder_(new LayerView(this)), label_(new TextField(this)) {
    bottomBorder_->hide();
    label_->hide();
}

void CusTabButton::setTabTitle(const QString& title) {
    placeTitleLabel(label_, title, appkit::font(QStringLiteral("Helvetica-Bold"), 11), activeColor,
                    12);
}

void CusTabButton::setupBottomBorder() {
    bottomBorder_->setLayerBackgroundColor(activeColor);
    // Clicks on the line reach the tab beneath it.
    bottomBorder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The line takes the tab's width at the moment this runs, 3 px high, centred on the bottom
    // edge.
    sizeConstraints(bottomBorder_, ViewKind::plainView, width(), 3);
    addEdgeConstraint(bottomBorder_, this, this, LayoutAttribute::centerX, LayoutAttribute::centerX,
                      0);
    addEdgeConstraint(bottomBorder_, this, this, LayoutAttribute::bottom, LayoutAttribute::bottom,
                      0);
    bottomBorder_->show();
}

void CusTabButton::setTabColor(const QColor& color) {
    label_->setTextColor(color);
    // Title and line always change together.
    bottomBorder_->setLayerBackgroundColor(color);
}
