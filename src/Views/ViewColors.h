#pragma once

#include <QColor>

// Colours of the window's views are given as RGB fractions with alpha 1.
inline QColor rgb(double red, double green, double blue, double alpha = 1.0) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha));
}

// Grey g: red, green and blue all g.
inline QColor grey(double g) {
    return rgb(g, g, g);
}

// The caret colour that the custom text fields give their window's field editor.
inline QColor fieldEditorCaretColor() {
    return rgb(0.29, 0.57, 0.66);
}

// The window's accent: the chosen filter tab, the clock and the links of the memo.
inline QColor windowAccentColor() {
    return rgb(0.22, 0.47, 0.55);
}
