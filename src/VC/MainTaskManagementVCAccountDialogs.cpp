// The account dialogs of the main window: the login sheet and the sign-in itself, its outcome,
// the request to verify the address, and the account sheet with its logout.
#include "Account/WebAppAddress.h"
#include "Realm/ConsoleLog.h"
#include "VC/AlertSheet.h"
#include "VC/MainTaskManagementVC.h"

#include <appkit/Alert.h>
#include <appkit/Localization.h>
#include <appkit/MainQueue.h>
#include <appkit/Workspace.h>
#include <firebase/Auth.h>

#include <QLineEdit>

namespace {

// How long after a verified sign-in the signed-in sheet comes.
constexpr int kLoginSuccessDelayMs = 2000;

// Makes a 200 x 24 field at height y inside parent, which owns it and so deletes it with the box;
// at y 2 and 31 the two fields leave a 5-pixel gap and end at 55, the box's height.
QLineEdit* makeCredentialField(QWidget* parent, const QString& name, int y,
                               const QString& placeholder, QLineEdit::EchoMode echo) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(0, y, 200, 24);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(echo);
    return field;
}

} // namespace

// Answers with the first button, Close on each sheet that uses this, only log "close"; any other
// answer runs action, which is called before this returns.
void MainTaskManagementVC::runUnlessFirstButton(int answer, const std::function<void()>& action) {
    if (answer == appkit::AlertFirstButtonReturn) {
        logLine(QStringLiteral("close"));
        return;
    }
    action();
}

void MainTaskManagementVC::logIfFirstButton(int answer, const QString& label) {
    if (answer == appkit::AlertFirstButtonReturn)
        logLine(label);
}

// A signed-in user gets the account sheet with its Logout; anyone else gets the login sheet.
void MainTaskManagementVC::loginMenuItemSelected(QObject*) {
    logLine(QStringLiteral("login selected"));
    if (fbUser())
        showAccountInfo();
    else
        showLoginDialog();
}

void MainTaskManagementVC::showLoginDialog() {
    appkit::Alert alert = makeAlert(appkit::localized("Login"), appkit::localized("LoginInfo"),
                                    {appkit::localized("Login"), appkit::localized("Cancel"),
                                     appkit::localized("DoNotHaveAccount")});
    // The two fields lie one above the other in a 200 x 55 box, placed by their frames.
    auto* fields = new QWidget;
    fields->setFixedSize(200, 55);
    QLineEdit* email = makeCredentialField(fields, QStringLiteral("email"), 2,
                                           appkit::localized("Email"), QLineEdit::Normal);
    QLineEdit* password = makeCredentialField(fields, QStringLiteral("password"), 31,
                                              appkit::localized("Password"), QLineEdit::Password);
    alert.setAccessoryView(fields);
    // The handler reads the two fields when the sheet is answered; the window may be gone by then,
    // so the guarded pointer is checked first.
    beginSheet(this, alert,
               [self = QPointer<MainTaskManagementVC>(this), email, password](int answer) {
                   if (self)
                       self->handleLoginDialogResponse(answer, email, password);
               });
}

void MainTaskManagementVC::handleLoginDialogResponse(int answer, QLineEdit* emailField,
                                                     QLineEdit* passwordField) {
    // Buttons come back in the order given: Login, Cancel, then any other answer, which can only
    // be the third button, DoNotHaveAccount, leading to the web page.
    switch (answer) {
    case appkit::AlertFirstButtonReturn: {
        const QString email = emailField->text();
        const QString password = passwordField->text();
        fb::Auth* auth = firebaseAuth();
        // With either field empty no sign-in is tried and nothing is shown; the sheet simply
        // closes after the log line.
        if (!email.isEmpty() && !password.isEmpty()) {
            if (auth) {
                auth->signIn(email, password,
                             [self = QPointer<MainTaskManagementVC>(this)](
                                 std::optional<fb::User> user, std::optional<fb::Error> error) {
                                 if (self)
                                     self->handleSignInResult(user, error);
                             });
            } else {
                // With no sign-in service the failure takes the same path as a refused sign-in, so
                // the user still sees the login-failed sheet.
                handleSignInResult(std::nullopt,
                                   fb::Error(fb::Error::Code::Service,
                                             QStringLiteral("the sign-in service is not set up")));
            }
        }
        logLine(QStringLiteral("Login"));
        break;
    }
    case appkit::AlertSecondButtonReturn:
        logLine(QStringLiteral("cancel"));
        break;
    default:
        logLine(QStringLiteral("Make account"));
        openWebAppLoginPage();
        break;
    }
}

void MainTaskManagementVC::handleSignInResult(const std::optional<fb::User>& user,
                                              const std::optional<fb::Error>& error) {
    logLine(QStringLiteral("login now"));
    if (error) {
        logLine(QStringLiteral("error happen"));
        logLine(error->description());
        showLoginFailed();
        return;
    }
    // Neither a user nor an error: nothing more is done.
    if (!user)
        return;
    logLine(user->email());
    logLine(user->uid());
    // An unverified address is not signed into the session: a verification mail is requested and
    // the flow stops here.
    if (!user->isEmailVerified()) {
        if (fb::Auth* auth = firebaseAuth()) {
            auth->sendEmailVerification(
                [self = QPointer<MainTaskManagementVC>(this)](std::optional<fb::Error> sendError) {
                    if (self)
                        self->handleVerificationMailResult(sendError);
                });
        }
        return;
    }
    // Only a verified user reaches this point: the session signs in, the user's document is
    // listened to, and the success sheet follows after kLoginSuccessDelayMs, 2000 ms.
    accountSession_.signIn(*user);
    listenUserDocument();
    appkit::afterDelay(kLoginSuccessDelayMs, this, [this] { showLoginSuccess(); });
}

// A failed send is only logged. A successful one shows the verify sheet and then signs out, so the
// unverified sign-in does not stay open.
void MainTaskManagementVC::handleVerificationMailResult(const std::optional<fb::Error>& error) {
    if (error) {
        logLine(QStringLiteral("failed to send verfication email: ") + error->description());
        return;
    }
    showVerifyEmail();
    signOut();
}

void MainTaskManagementVC::showLoginFailed() {
    beginSheet(this,
               makeAlert(appkit::localized("LoginFailed"), appkit::localized("LoginFailedInfo"),
                         {appkit::localized("Close"), appkit::localized("Retry")}),
               [self = QPointer<MainTaskManagementVC>(this)](int answer) {
                   // The reference to self is used only while runUnlessFirstButton runs, inside
                   // this handler, so it never outlives the capture.
                   runUnlessFirstButton(answer, [&self] {
                       if (self)
                           self->showLoginDialog();
                   });
               });
}

void MainTaskManagementVC::showLoginSuccess() {
    beginSheet(this,
               makeAlert(appkit::localized("LoginSuccess"), appkit::localized("LoginSuccessInfo"),
                         {appkit::localized("Done")}),
               [self = QPointer<MainTaskManagementVC>(this)](int answer) {
                   // The sheet has the single button Done, so answering it loads the clients,
                   // unless the window is gone.
                   if (self && answer == appkit::AlertFirstButtonReturn)
                       self->loadClients();
               });
}

void MainTaskManagementVC::showVerifyEmail() {
    beginSheet(this,
               makeAlert(appkit::localized("VerifyEmail"), appkit::localized("VerifyEmailInfo"),
                         {appkit::localized("Close")}),
               [](int answer) { logIfFirstButton(answer, QStringLiteral("close")); });
}

void MainTaskManagementVC::showAccountInfo() {
    // With no signed-in user no sheet is shown.
    if (!fbUser())
        return;
    QString information = QStringLiteral("Hi! ") + fbUser()->email();
    // The way out of data that could not be opened is this sheet's Logout.
    if (accountSession_.syncLoginError())
        information += QStringLiteral("\n\n") + syncDataFailureText();
    beginSheet(this,
               makeAlert(QStringLiteral("Account info"), information,
                         {QStringLiteral("Close"), QStringLiteral("Logout")}),
               [self = QPointer<MainTaskManagementVC>(this)](int answer) {
                   // Logout, the second button, signs out; Close only logs.
                   runUnlessFirstButton(answer, [&self] {
                       if (self)
                           self->signOut();
                   });
               });
}

void MainTaskManagementVC::openWebAppLoginPage() {
    appkit::Workspace::shared().openUrl(webAppLoginPageURL());
}
