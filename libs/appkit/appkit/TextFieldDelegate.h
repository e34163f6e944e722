#pragma once

namespace appkit {

class TextField;

// Editing commands that a field's delegate may take over while the field is being edited.
enum class EditCommand {
    insertNewline,   // Return or Enter
    deleteForward,   // the forward-delete key
    cancelOperation, // Escape
    insertTab,
    insertBacktab,
};

// What a text field tells its owner about in-place editing.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    // The field's editing ended (Return, Tab, or the focus went elsewhere); its string value
    // holds what was typed.
    virtual void controlTextDidEndEditing(TextField* field) = 0;
    // A command key while editing; true when the delegate handled it, so the field does nothing
    // more. Unhandled: Return and Tab end the editing, forward delete deletes, Escape does
    // nothing.
    virtual bool doCommand(TextField* field, EditCommand command) = 0;

protected:
    TextFieldDelegate() = default;
    TextFieldDelegate(const TextFieldDelegate&) = default;
    TextFieldDelegate& operator=(const TextFieldDelegate&) = default;
};

} // namespace appkit
