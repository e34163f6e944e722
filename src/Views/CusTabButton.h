#pragma once

#include "Views/DesktopControls.h"
#include "Views/TaggedButton.h"

// A filter tab: a title over a coloured bottom line. It works as an ordinary button (clicked
// signal, click()); its owner colours the chosen tab with activeColor and the others with
// inactiveColor.
class CusTabButton : public TaggedButton {
    Q_OBJECT
public:
    explicit CusTabButton(QWidget* parent = nullptr);

    const QColor activeColor;
    const QColor inactiveColor;

    LayerView* bottomBorder() const { return bottomBorder_; }
    TextField* label() const { return label_; }

    // Called once each, after the tab is sized; both take the tab's width at that moment.
    void setTabTitle(const QString& title);
    void setupBottomBorder();

    // Colours the title and the bottom line.
    void setTabColor(const QColor& color);

private:
    LayerView* bottomBorder_;
    TextField* label_;
};
