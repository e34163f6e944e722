#pragma once

#include <QString>

// How the program meets the Linux desktop: its names, its icon, where the installed program
// keeps its texts, and the runtime folder its single-instance socket lives in.
namespace desktop {

// The reverse-DNS id that names the .desktop entry, the icon and the metainfo.
QString applicationId();

// Before the QApplication is made: with XDG_RUNTIME_DIR unset, points it at the folder Qt would
// fall back to (runtime-<user> in the temporary folder), made private to the user, so that Qt
// does not warn about it at every start. A folder that cannot be made private is left alone.
void prepareRuntimeFolder();

// The private runtime folder "runtime-<user>" in `tempFolder`, made with mode 0700 if missing and
// set to 0700 if it is ours; empty when it is not a folder of this user's.
QString privateRuntimeFolder(const QString& tempFolder);

// After the QApplication is made: the application name (also the window's class) and display
// name, the desktop entry's name, the window icon, the folder of the installed translations and
// Qt's own texts in the program's language.
void applyDesktopIdentity();

// After the QApplication is made: the program's own style and palette, which no desktop theme
// changes, so that the window looks the same on every desktop.
void applyOwnLook();

} // namespace desktop
