/*
 * Draws the in-cell title field, then gives the window's field editor the custom caret colour.
 */
#include "Views/CusTextFieldForCell.h"

#include "Views/DesktopControls.h"
#include "Views/ViewColors.h"

CusTextFieldForCell::CusTextFieldForCell(QWidget* parent) : TextField(parent) {}

void CusTextFieldForCell::paintEvent(QPaintEvent* event) {
    TextField::paintEvent(event);
    FieldEditor::setInsertionPointColor(this, fieldEditorCaretColor());
}
