<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ALL">
        <source>ALL</source>
        <translation>ALL</translation>
    </message>
    <message id="ONGOING">
        <source>ONGOING</source>
        <translation>ONGOING</translation>
    </message>
    <message id="DONE">
        <source>DONE</source>
        <translation>DONE</translation>
    </message>
    <message id="Add">
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="Close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="Delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="CreateClientFailed">
        <source>The client could not be added.</source>
        <translation>The client could not be added.</translation>
    </message>
    <message id="CreateClientFailedInfo">
        <source>You are not signed in to the sync service right now. Sign in and try again; the name you typed is kept.</source>
        <translation>You are not signed in to the sync service right now. Sign in and try again; the name you typed is kept.</translation>
    </message>
    <message id="CreateTaskFailed">
        <source>The task could not be added.</source>
        <translation>The task could not be added.</translation>
    </message>
    <message id="CreateTaskFailedInfo">
        <source>You are not signed in to the sync service right now. Sign in and try again; the title you typed is kept.</source>
        <translation>You are not signed in to the sync service right now. Sign in and try again; the title you typed is kept.</translation>
    </message>
    <message id="CreateTaskClientGoneInfo">
        <source>Its client has been deleted, perhaps on another computer. Choose another client; the title you typed is kept.</source>
        <translation>Its client has been deleted, perhaps on another computer. Choose another client; the title you typed is kept.</translation>
    </message>
    <message id="Duplicate">
        <source>Duplicate</source>
        <translation>Duplicate</translation>
    </message>
    <message id="Rename">
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message id="DeleteTitle">
        <source>Delete this item?</source>
        <translation>Delete this item?</translation>
    </message>
    <message id="DeleteInfo">
        <source>&quot;%1&quot; will be deleted. This cannot be undone.</source>
        <translation>&quot;%1&quot; will be deleted. This cannot be undone.</translation>
    </message>
    <message id="Detache">
        <source>Detach</source>
        <translation>Detach</translation>
    </message>
    <message id="DoNotHaveAccount">
        <source>Create an account</source>
        <translation>Create an account</translation>
    </message>
    <message id="Done">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="DuplicationFailed">
        <source>Nothing was copied</source>
        <translation>Nothing was copied</translation>
    </message>
    <message id="DuplicationFailedInfo">
        <source>The task could not be copied. Sign in again, then try once more.</source>
        <translation>The task could not be copied. Sign in again, then try once more.</translation>
    </message>
    <message id="DuplicationSourceGoneInfo">
        <source>The task has been deleted, perhaps on another computer.</source>
        <translation>The task has been deleted, perhaps on another computer.</translation>
    </message>
    <message id="DuplicationDestinationGoneInfo">
        <source>The client you chose has been deleted, perhaps on another computer. Choose another client and try again.</source>
        <translation>The client you chose has been deleted, perhaps on another computer. Choose another client and try again.</translation>
    </message>
    <message id="Email">
        <source>E-mail address</source>
        <translation>E-mail address</translation>
    </message>
    <message id="EnterListName">
        <source>Client name</source>
        <translation>Client name</translation>
    </message>
    <message id="HowToConnectDropbox">
        <source>How to connect Dropbox</source>
        <translation>How to connect Dropbox</translation>
    </message>
    <message id="Login">
        <source>Sign in</source>
        <translation>Sign in</translation>
    </message>
    <message id="LoginInfo">
        <source>Enter the e-mail address and password of your account.</source>
        <translation>Enter the e-mail address and password of your account.</translation>
    </message>
    <message id="LoginFailed">
        <source>Sign-in failed</source>
        <translation>Sign-in failed</translation>
    </message>
    <message id="LoginFailedInfo">
        <source>Check your e-mail address and password, then try again.</source>
        <translation>Check your e-mail address and password, then try again.</translation>
    </message>
    <message id="LoginSuccess">
        <source>Signed in</source>
        <translation>Signed in</translation>
    </message>
    <message id="LoginSuccessInfo">
        <source>Welcome back. Press Done to load your clients and tasks.</source>
        <translation>Welcome back. Press Done to load your clients and tasks.</translation>
    </message>
    <message id="LocalDataDamaged">
        <source>The data on this computer was damaged</source>
        <translation>The data on this computer was damaged</translation>
    </message>
    <message id="LocalDataDamagedInfo">
        <source>Your clients and tasks are being restored from the sync server. Changes that had not reached it yet are recovered where they can still be read.</source>
        <translation>Your clients and tasks are being restored from the sync server. Changes that had not reached it yet are recovered where they can still be read.</translation>
    </message>
    <message id="MoveWithDifferentName">
        <source>Move with another name</source>
        <translation>Move with another name</translation>
    </message>
    <message id="OverWriteTitle">
        <source>&quot;%1&quot; already exists in this folder</source>
        <translation>&quot;%1&quot; already exists in this folder</translation>
    </message>
    <message id="OverWriteInfo">
        <source>Move the item in under another name, replace the existing one, or cancel.</source>
        <translation>Move the item in under another name, replace the existing one, or cancel.</translation>
    </message>
    <message id="Password">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="Replace">
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message id="Retry">
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
    <message id="RecoveredChangesLeftOut">
        <source>Some recovered changes could not be applied</source>
        <translation>Some recovered changes could not be applied</translation>
    </message>
    <message id="RecoveredChangesLeftOutInfo">
        <source>Your data is restored from the sync server, but %1 of the changes read from the damaged data could not be applied and were left out. The log lists them.</source>
        <translation>Your data is restored from the sync server, but %1 of the changes read from the damaged data could not be applied and were left out. The log lists them.</translation>
    </message>
    <message id="RestoringData">
        <source>Restoring your data from the sync server…</source>
        <translation>Restoring your data from the sync server…</translation>
    </message>
    <message id="Search">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="SearchResult">
        <source>Search results</source>
        <translation>Search results</translation>
    </message>
    <message id="SelectBlankFile">
        <source>Choose a blank file</source>
        <translation>Choose a blank file</translation>
    </message>
    <message id="SelectWorkingFolder">
        <source>Choose a working folder</source>
        <translation>Choose a working folder</translation>
    </message>
    <message id="Set">
        <source>Set</source>
        <translation>Set</translation>
    </message>
    <message id="SetAsWorkspace">
        <source>Set as working folder</source>
        <translation>Set as working folder</translation>
    </message>
    <message id="TaskName">
        <source>New task</source>
        <translation>New task</translation>
    </message>
    <message id="VerifyEmail">
        <source>Verify your e-mail address</source>
        <translation>Verify your e-mail address</translation>
    </message>
    <message id="VerifyEmailInfo">
        <source>We sent you an e-mail. Open the link in it, then sign in again.</source>
        <translation>We sent you an e-mail. Open the link in it, then sign in again.</translation>
    </message>
    <message id="WorkingFolderError">
        <source>The working folder cannot be opened</source>
        <translation>The working folder cannot be opened</translation>
    </message>
    <message id="WorkingFolderErrorInfo">
        <source>It may have been moved or deleted, or Dropbox is not set up on this computer.</source>
        <translation>It may have been moved or deleted, or Dropbox is not set up on this computer.</translation>
    </message>
</context>
</TS>
