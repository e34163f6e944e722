#pragma once

#include "Views/DesktopControls.h"

#include <QColor>
#include <QWidget>

#include <utility>

// As which kind of view sizeConstraints addresses its view. Every kind is sized the same way;
// the argument is kept so that calls read as in the rest of the window's code.
enum class ViewKind : int { plainView = 0, textField = 1, button = 2 };

// Gives `view` a fixed width and height (constraints added to the view itself) and returns them,
// width first. Keep the height constraint to change the height later.
std::pair<LayoutConstraint*, LayoutConstraint*> sizeConstraints(QWidget* view, ViewKind kind,
                                                                qreal width, qreal height);

// item.attribute = toItem.toAttribute + constant, added to `container`, which must hold both
// views in its subtree. Without `toItem` the item's attribute is the constant itself.
LayoutConstraint* addEdgeConstraint(QWidget* item, QWidget* toItem, QWidget* container,
                                    LayoutAttribute attribute, LayoutAttribute toAttribute,
                                    qreal constant);

// The one dark-grey text colour (grey 0.2) of the window; every call gives the same object.
const QColor& darkTextColor();
