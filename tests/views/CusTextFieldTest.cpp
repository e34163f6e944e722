/*
 * Checks that the custom text fields apply their look when they are drawn, which each test forces
 * with grab(). It also checks that drawing either kind of field gives every field in the same
 * window one caret colour, read through the plain fields of the shared Window fixture.
 */
#include "Views/CusTextField.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/LayoutHelpers.h"
#include "Views/ViewColors.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A shown window with an input field and a second field.
struct Window {
    // The layout is parented to the window, and adding the fields to it reparents them, so the
    // window owns everything built here.
    Window() {
        auto* layout = new QVBoxLayout(&window);
        field = new TextField;
        other = new TextField;
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
    }
    QWidget window;
    TextField* field;
    TextField* other;
};

TEST(CusTextField, AppliesItsStyleWhenDrawn) {
    Window w;
    auto* input = new CusTextField(&w.window);
    sizeConstraints(input, ViewKind::textField, 182, 27);
    input->setPlaceholder(QStringLiteral("Task name"));
    input->setFont(QFont(QStringLiteral("Serif"), 30)); // gives way at the next draw
    input->show();
    // grab() renders the field offscreen, which runs the draw that resets the font, colours and
    // border, so the checks below see the drawn state.
    input->grab();
    EXPECT_EQ(input->placeholderString(), "Task name");
    EXPECT_EQ(input->placeholderTextColor(), rgb(0.76, 0.77, 0.76));
    EXPECT_EQ(input->font(), input->textFont);
    EXPECT_EQ(input->placeholderTextFont(), input->textFont);
    EXPECT_EQ(input->textColor(), grey(0.2));
    EXPECT_EQ(input->backgroundColor(), grey(0.97));
    EXPECT_EQ(input->layerStyle().borderColor, rgb(0.46, 0.65, 0.71));
    EXPECT_EQ(input->layerStyle().cornerRadius, 4);
    // The caret colour is the window's, for every field edited there.
    EXPECT_EQ(FieldEditor::insertionPointColor(w.field), rgb(0.29, 0.57, 0.66));
}

TEST(CusTextFieldForCell, GivesTheWindowTheCaretColourWhenDrawn) {
    Window w;
    // Before any custom field is drawn the window has no caret colour, so the colour checked below
    // can only come from drawing the label; it is read from the other field to show that it holds
    // for the whole window.
    EXPECT_FALSE(FieldEditor::insertionPointColor(w.field).isValid());
    auto* label = new CusTextFieldForCell(&w.window);
    label->resize(140, 20);
    label->show();
    label->grab();
    EXPECT_EQ(FieldEditor::insertionPointColor(w.other), rgb(0.29, 0.57, 0.66));
}

} // namespace
