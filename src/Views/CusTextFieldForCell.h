#pragma once

#include "Views/DesktopControls.h"

// The title label of a task row, edited in place. The row sets its font, wrapping and
// editability; drawing it gives the window's field editor the custom caret colour.
class CusTextFieldForCell : public TextField {
    Q_OBJECT
public:
    explicit CusTextFieldForCell(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
