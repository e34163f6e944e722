/*
 * Styles the bordered input field: before each draw it reapplies its font, colours, placeholder, a
 * 1-pixel border with radius 4 and the caret colour, so changes made to these directly last only
 * until the next draw.
 */
#include "Views/CusTextField.h"

#include "Views/DesktopControls.h"
#include "Views/ViewColors.h"

#include <appkit/Fonts.h>

CusTextField::CusTextField(QWidget* parent)
    : TextField(parent), textFont(appkit::font(QStringLiteral("HiraKakuProN-W3"), 14)),
      color(grey(0.2)), placeholderColor(rgb(0.76, 0.77, 0.76)), borderColor(rgb(0.46, 0.65, 0.71)),
      bgColor(grey(0.97)) {}

void CusTextField::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    update();
}

void CusTextField::applyStyle() {
    setPlaceholderString(placeholder_);
    // Compared first, so an unchanged font is not set again on every draw.
    if (font() != textFont)
        setFont(textFont);
    setTextColor(color);
    setPlaceholderAttributes(placeholderColor, textFont);
    setBackgroundColor(bgColor);
    setDrawsBackground(true);
    LayerStyle layer = layerStyle();
    layer.borderColor = borderColor;
    layer.borderWidth = 1;
    layer.cornerRadius = 4;
    setLayerStyle(layer);
    FieldEditor::setInsertionPointColor(this, fieldEditorCaretColor());
}

void CusTextField::paintEvent(QPaintEvent* event) {
    applyStyle();
    TextField::paintEvent(event);
}
