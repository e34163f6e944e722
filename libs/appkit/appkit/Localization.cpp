#include "appkit/Localization.h"

#include <QLocale>
#include <QTranslator>

#include <map>

namespace appkit {

namespace {

// Every key of the window and its sheets. The //% comments are the English texts (lupdate puts
// them into translations/appkit_en.ts); the Japanese ones are in translations/appkit_ja.ts.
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
    //% "Nothing was copied"
    QT_TRID_NOOP("DuplicationFailed"),
    //% "The task could not be copied. Sign in again, then try once more."
    QT_TRID_NOOP("DuplicationFailedInfo"),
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
    //% "Move with another name"
    QT_TRID_NOOP("MoveWithDifferentName"),
    //% "\"%1\" already exists in this folder"
    QT_TRID_NOOP("OverWriteTitle"),
    //% "Move the item in under another name, replace the existing one, or cancel."
    QT_TRID_NOOP("OverWriteInfo"),
    //% "Password"
    QT_TRID_NOOP("Password"),
    //% "Replace"
    QT_TRID_NOOP("Replace"),
    //% "Try again"
    QT_TRID_NOOP("Retry"),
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

const QString kDevelopmentLocalization = QStringLiteral("en");

// Loaded on first use and kept to the end of the process.
const QTranslator* translatorFor(const QString& localization) {
    static std::map<QString, QTranslator*> translators;
    auto found = translators.find(localization);
    if (found != translators.end())
        return found->second;
    auto* translator = new QTranslator;
    if (!translator->load(QStringLiteral(":/i18n/appkit_%1.qm").arg(localization))) {
        qWarning("appkit: no texts for the localisation \"%s\"", qPrintable(localization));
        delete translator;
        translator = nullptr;
    }
    translators.emplace(localization, translator);
    return translator;
}

} // namespace

QString localized(const char* key) {
    static const QString preferred = preferredLocalization();
    return localized(key, preferred);
}

QString localized(const char* key, const QString& localization) {
    const QString chosen =
        localizations().contains(localization) ? localization : kDevelopmentLocalization;
    const QTranslator* translator = translatorFor(chosen);
    const QString text = translator ? translator->translate(nullptr, key) : QString();
    if (text.isEmpty()) {
        qWarning("appkit: no text for the key \"%s\"", key);
        return QString::fromUtf8(key);
    }
    return text;
}

QStringList localizations() {
    return {kDevelopmentLocalization, QStringLiteral("ja")};
}

QStringList localizationKeys() {
    QStringList keys;
    for (const char* key : kKeys)
        keys.append(QString::fromLatin1(key));
    return keys;
}

QString preferredLocalization() {
    return preferredLocalization(QLocale::system().uiLanguages());
}

QString preferredLocalization(const QStringList& userLanguages) {
    const QStringList available = localizations();
    for (const QString& language : userLanguages) {
        // "ja-JP", "ja_JP.UTF-8" and "ja" all name Japanese.
        const QString code = language.section(QLatin1Char('-'), 0, 0)
                                 .section(QLatin1Char('_'), 0, 0)
                                 .section(QLatin1Char('.'), 0, 0)
                                 .toLower();
        if (available.contains(code))
            return code;
    }
    return kDevelopmentLocalization;
}

} // namespace appkit
