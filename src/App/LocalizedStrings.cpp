#include "App/LocalizedStrings.h"

#include <QtGlobal>

namespace {

// Every key of the window and its sheets. The //% comments are the English texts (lupdate puts
// them into translations/corvantis_en.ts); the Japanese ones are in translations/corvantis_ja.ts.
const char* const kKeys[] = {
    //% "ALL"
    QT_TRID_NOOP("ALL"),
    //% "ONGOING"
    QT_TRID_NOOP("ONGOING"),
    //% "DONE"
    QT_TRID_NOOP("DONE"),
    //% "Add"
    QT_TRID_NOOP("Add"),
    //% "Cancel"
    QT_TRID_NOOP("Cancel"),
    //% "Close"
    QT_TRID_NOOP("Close"),
    //% "The client could not be added."
    QT_TRID_NOOP("CreateClientFailed"),
    //% "You are not signed in to the sync service right now. Sign in and try again; the name you
    // typed is kept."
    QT_TRID_NOOP("CreateClientFailedInfo"),
    //% "The task could not be added."
    QT_TRID_NOOP("CreateTaskFailed"),
    //% "You are not signed in to the sync service right now. Sign in and try again; the title you
    // typed is kept."
    QT_TRID_NOOP("CreateTaskFailedInfo"),
    //% "Its client has been deleted, perhaps on another computer. Choose another client; the title
    // you typed is kept."
    QT_TRID_NOOP("CreateTaskClientGoneInfo"),
    //% "Delete"
    QT_TRID_NOOP("Delete"),
    //% "Delete this item?"
    QT_TRID_NOOP("DeleteTitle"),
    //% "\"%1\" will be deleted. This cannot be undone."
    QT_TRID_NOOP("DeleteInfo"),
    //% "Detach"
    QT_TRID_NOOP("Detache"),
    //% "Create an account"
    QT_TRID_NOOP("DoNotHaveAccount"),
    //% "Done"
    QT_TRID_NOOP("Done"),
    //% "Duplicate"
    QT_TRID_NOOP("Duplicate"),
    //% "Nothing was copied"
    QT_TRID_NOOP("DuplicationFailed"),
    //% "The task could not be copied. Sign in again, then try once more."
    QT_TRID_NOOP("DuplicationFailedInfo"),
    //% "The task has been deleted, perhaps on another computer."
    QT_TRID_NOOP("DuplicationSourceGoneInfo"),
    //% "The client you chose has been deleted, perhaps on another computer. Choose another client
    // and try again."
    QT_TRID_NOOP("DuplicationDestinationGoneInfo"),
    //% "E-mail address"
    QT_TRID_NOOP("Email"),
    //% "Client name"
    QT_TRID_NOOP("EnterListName"),
    //% "How to connect Dropbox"
    QT_TRID_NOOP("HowToConnectDropbox"),
    //% "Sign in"
    QT_TRID_NOOP("Login"),
    //% "Enter the e-mail address and password of your account."
    QT_TRID_NOOP("LoginInfo"),
    //% "Sign-in failed"
    QT_TRID_NOOP("LoginFailed"),
    //% "Check your e-mail address and password, then try again."
    QT_TRID_NOOP("LoginFailedInfo"),
    //% "Signed in"
    QT_TRID_NOOP("LoginSuccess"),
    //% "Welcome back. Press Done to load your clients and tasks."
    QT_TRID_NOOP("LoginSuccessInfo"),
    //% "The data on this computer was damaged"
    QT_TRID_NOOP("LocalDataDamaged"),
    //% "Your clients and tasks are being restored from the sync server. Changes that had "
    //% "not reached it yet are recovered where they can still be read."
    QT_TRID_NOOP("LocalDataDamagedInfo"),
    //% "Move with another name"
    QT_TRID_NOOP("MoveWithDifferentName"),
    //% "\"%1\" already exists in this folder"
    QT_TRID_NOOP("OverWriteTitle"),
    //% "Move the item in under another name, replace the existing one, or cancel."
    QT_TRID_NOOP("OverWriteInfo"),
    //% "Password"
    QT_TRID_NOOP("Password"),
    //% "Rename"
    QT_TRID_NOOP("Rename"),
    //% "Replace"
    QT_TRID_NOOP("Replace"),
    //% "Try again"
    QT_TRID_NOOP("Retry"),
    //% "Some recovered changes could not be applied"
    QT_TRID_NOOP("RecoveredChangesLeftOut"),
    //% "Your data is restored from the sync server, but %1 of the changes read from the damaged "
    //% "data could not be applied and were left out. The log lists them."
    QT_TRID_NOOP("RecoveredChangesLeftOutInfo"),
    //% "Restoring your data from the sync server…"
    QT_TRID_NOOP("RestoringData"),
    //% "Search"
    QT_TRID_NOOP("Search"),
    //% "Search results"
    QT_TRID_NOOP("SearchResult"),
    //% "Choose a blank file"
    QT_TRID_NOOP("SelectBlankFile"),
    //% "Choose a working folder"
    QT_TRID_NOOP("SelectWorkingFolder"),
    //% "Set"
    QT_TRID_NOOP("Set"),
    //% "Set as working folder"
    QT_TRID_NOOP("SetAsWorkspace"),
    //% "New task"
    QT_TRID_NOOP("TaskName"),
    //% "Verify your e-mail address"
    QT_TRID_NOOP("VerifyEmail"),
    //% "We sent you an e-mail. Open the link in it, then sign in again."
    QT_TRID_NOOP("VerifyEmailInfo"),
    //% "The working folder cannot be opened"
    QT_TRID_NOOP("WorkingFolderError"),
    //% "It may have been moved or deleted, or Dropbox is not set up on this computer."
    QT_TRID_NOOP("WorkingFolderErrorInfo"),
};

} // namespace

QStringList localizedStringKeys() {
    QStringList keys;
    for (const char* key : kKeys)
        keys.append(QString::fromLatin1(key));
    return keys;
}
