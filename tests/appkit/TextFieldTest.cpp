/*
 * Google Test cases drive a TextField with Qt's simulated keys, mouse clicks and focus changes,
 * and check what its delegate hears. The Window fixture shows the field next to a second one and
 * waits until the window is active, so that focus and keys arrive. It also plugs in a
 * RecordingTextDelegate, which logs the text at each end of editing and each edit command, and
 * claims only the commands listed in handled. Editing opens with beginEditing() or by typing, keys
 * go to the field editor it creates, and Return or a focus change closes it. A parameterised suite
 * checks when an elided line carries its text as tooltip.
 */
#include "appkit/TextField.h"
#include "appkit/FieldEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace appkit;

// Records the end-of-editing reports and answers commands as told.
class RecordingTextDelegate : public TextFieldDelegate {
public:
    // The text is logged before onEnd runs, so a callback that deletes the field still leaves its
    // entry in ended.
    void controlTextDidEndEditing(TextField* field) override {
        ended << field->stringValue();
        if (onEnd)
            onEnd(field);
    }
    // Every command is logged; returning true claims it, and the tests expect a claimed command to
    // change nothing and leave the editing open.
    bool doCommand(TextField*, EditCommand command) override {
        commands << command;
        return handled.contains(command);
    }

    QStringList ended;
    QList<EditCommand> commands;
    QList<EditCommand> handled;
    // Empty by default, so most tests only record.
    std::function<void(TextField*)> onEnd;
};

// A shown window with an input field and a second focusable widget.
struct Window {
    Window() {
        // The layout is parented to window, and adding the fields to it parents them to window
        // too, so window owns and deletes them.
        auto* layout = new QVBoxLayout(&window);
        field = new TextField;
        other = new TextField;
        layout->addWidget(field);
        layout->addWidget(other);
        field->setDelegate(&delegate);
        window.show();
        // Keys and focus only reach the fields of an active window; the wait's result is dropped.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    TextField* field;
    TextField* other;
    RecordingTextDelegate delegate;
};

TEST(TextField, ReturnEndsTheEditingWithTheTypedText) {
    Window w;
    w.field->setStringValue(QStringLiteral("old"));
    ASSERT_TRUE(w.field->beginEditing());
    // The field editor exists while editing; the typed keys go to it rather than to the field.
    ASSERT_NE(w.field->fieldEditor(), nullptr);
    QTest::keyClicks(w.field->fieldEditor(), QStringLiteral("Acme"));
    EXPECT_EQ(w.field->stringValue(), "Acme"); // all was selected, so typing replaced it
    // Return first reaches the delegate as insertNewline, which it does not claim, and then ends
    // the editing.
    QTest::keyClick(w.field->fieldEditor(), Qt::Key_Return);
    EXPECT_FALSE(w.field->isEditing());
    EXPECT_EQ(w.delegate.ended, QStringList{"Acme"});
    EXPECT_EQ(w.delegate.commands, QList<EditCommand>{EditCommand::insertNewline});
}

// After Return the field keeps the focus; typing on starts the next entry.
TEST(TextField, TypingAfterReturnStartsTheNextEntry) {
    Window w;
    ASSERT_TRUE(w.field->beginEditing());
    QTest::keyClicks(w.field->fieldEditor(), QStringLiteral("first"));
    QTest::keyClick(w.field->fieldEditor(), Qt::Key_Return);
    w.field->setStringValue(QString()); // the window empties a field it took an entry from
    ASSERT_FALSE(w.field->isEditing());
    w.field->setFocus();
    // Typed straight at the field, not at an editor: the first key opens the editing again and the
    // rest lands in the new editor.
    QTest::keyClicks(w.field, QStringLiteral("second"));
    ASSERT_TRUE(w.field->isEditing());
    QTest::keyClick(w.field->fieldEditor(), Qt::Key_Return);
    EXPECT_EQ(w.delegate.ended, (QStringList{"first", "second"}));
}

TEST(TextField, HandledCommandsKeepTheEditingOpenAndDoNothing) {
    Window w;
    // Escape arrives as cancelOperation and Delete as deleteForward.
    w.delegate.handled = {EditCommand::cancelOperation, EditCommand::deleteForward};
    w.field->setStringValue(QStringLiteral("abc"));
    w.field->beginEditing();
    FieldEditor* editor = w.field->fieldEditor();
    // Cursor at the start, so an unclaimed forward delete removes the "a" of "abc".
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_TRUE(w.field->isEditing());
    EXPECT_EQ(w.field->stringValue(), "abc");
    EXPECT_TRUE(w.delegate.ended.isEmpty());

    // Not handled: forward delete deletes, Escape still keeps the editing open.
    w.delegate.handled.clear();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(w.field->stringValue(), "bc");
    EXPECT_TRUE(w.field->isEditing());
}

TEST(TextField, MovingTheFocusAwayEndsTheEditing) {
    Window w;
    w.field->beginEditing();
    QTest::keyClicks(w.field->fieldEditor(), QStringLiteral("x"));
    // The focus moving to the second field ends the editing without any Return, and the typed text
    // is reported.
    w.other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(w.field->isEditing());
    EXPECT_EQ(w.delegate.ended, QStringList{"x"});
}

// name becomes the test's suffix; wraps selects word wrapping instead of single-line mode; cut
// says whether the text is expected to be elided at the narrow width.
struct ElisionCase {
    const char* name;
    QString text;
    bool wraps;
    bool bordered;
    bool cut;
};

class TextFieldElisionTest : public ::testing::TestWithParam<ElisionCase> {};

// A line wider than its field ends in an ellipsis and carries its whole text as tooltip; one
// that fits, or that wraps, carries none.
TEST_P(TextFieldElisionTest, ACutLineCarriesItsWholeTextAsTooltip) {
    const ElisionCase& c = GetParam();
    TextField field;
    // A fixed font, so the widths measured below match what the field lays out.
    field.setFont(QFont(QStringLiteral("DejaVu Sans")));
    field.setBordered(c.bordered);
    field.setUsesSingleLineMode(!c.wraps);
    field.setWrapsByWord(c.wraps);
    const int textWidth = field.fontMetrics().horizontalAdvance(QStringLiteral("Bravo GmbH"));
    // Two pixels wider than "Bravo GmbH": that text fits unbordered, the longer one does not, and
    // a border takes enough room to cut even the short one.
    field.resize(textWidth + 2, 18);
    field.show();
    field.setStringValue(c.text);
    EXPECT_EQ(field.toolTip(), c.cut ? c.text : QString());

    // Room enough, by a wider field or a shorter text, takes the tooltip away again.
    field.resize(field.fontMetrics().horizontalAdvance(c.text) + 20, 18);
    EXPECT_EQ(field.toolTip(), QString());
    if (c.cut) {
        field.resize(textWidth + 2, 18);
        EXPECT_EQ(field.toolTip(), c.text);
        // The shorter text fits the narrow width, so setting it alone clears the tooltip.
        field.setStringValue(QStringLiteral("Bravo"));
        EXPECT_EQ(field.toolTip(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TextFieldElisionTest,
    ::testing::Values(
        ElisionCase{"fits", QStringLiteral("Bravo GmbH"), false, false, false},
        ElisionCase{"tooLong", QStringLiteral("Bravo GmbH — Müller"), false, false, true},
        ElisionCase{"fitsButForTheBorder", QStringLiteral("Bravo GmbH"), false, true, true},
        ElisionCase{"wraps", QStringLiteral("Bravo GmbH — Müller"), true, false, false},
        ElisionCase{"empty", QString(), false, false, false}),
    [](const ::testing::TestParamInfo<ElisionCase>& param) { return param.param.name; });

TEST(TextField, TheDelegateMayDropTheFieldWhenTheEditingEnds) {
    // A table reloading its rows deletes the cell whose label was being edited.
    Window w;
    // The field is deleted from inside its own end-of-editing report, while its Return handling is
    // still on the stack.
    w.delegate.onEnd = [](TextField* field) { delete field; };
    w.field->beginEditing();
    // The QPointer becomes null when the field is destroyed, whereas w.field keeps the old
    // address.
    QPointer<TextField> field = w.field;
    QTest::keyClick(w.field->fieldEditor(), Qt::Key_Return);
    EXPECT_TRUE(field.isNull());
    // Runs deferred deletions now, so any still pending for the field or its editor happen inside
    // the test; the log then shows the end was reported once and not again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.delegate.ended.size(), 1);
}

TEST(TextField, ARowLabelEditsOnDoubleClickAndLeavesSingleClicksToTheRow) {
    Window w;
    // With this trigger a single click does not open the editing.
    w.field->setEditTrigger(TextField::EditTrigger::doubleClick);
    QTest::mouseClick(w.field, Qt::LeftButton);
    EXPECT_FALSE(w.field->isEditing());
    QTest::mouseDClick(w.field, Qt::LeftButton);
    EXPECT_TRUE(w.field->isEditing());

    // A non-editable field refuses beginEditing and takes no focus at all.
    w.other->setEditable(false);
    EXPECT_FALSE(w.other->beginEditing());
    EXPECT_EQ(w.other->focusPolicy(), Qt::NoFocus);
}

TEST(TextField, SingleLineEditingTurnsPastedLineBreaksIntoSpaces) {
    Window w;
    w.field->beginEditing();
    // The text goes through the system clipboard and the editor's paste, so the line break is
    // turned into a space on paste.
    QApplication::clipboard()->setText(QStringLiteral("two\nlines"));
    w.field->fieldEditor()->paste();
    EXPECT_EQ(w.field->stringValue(), "two lines");
}

} // namespace
