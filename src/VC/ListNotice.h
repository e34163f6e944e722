#pragma once

class QString;

namespace appkit {
class TableView;
}

// A text over a list's rows that says why the list shows nothing (its data is being restored,
// or could not be opened): an empty list alone would read as "nothing there". Each notice has a
// name of its own, so one list can carry several, each shown and hidden by its owner.
void showListNotice(appkit::TableView* table, const char* name, const QString& text);
void hideListNotice(appkit::TableView* table, const char* name);
