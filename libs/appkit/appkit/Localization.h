#pragma once

#include <QString>
#include <QStringList>

namespace appkit {

// Localised strings from the program's compiled catalogues, one per localisation, which the
// program puts into its resources as :/i18n/Localizable_<localisation>.qm (id-based, the key as
// the id). "en" is the development localisation, used where another has no catalogue.

// The text of a localisation key ("LoginFailed") in the user's first preferred localisation.
// Texts that take an argument hold "%1" (use QString::arg). An unknown key gives the key itself
// and a diagnostic line.
QString localized(const char* key);
// The same text in a given localisation ("en" or "ja").
QString localized(const char* key, const QString& localization);

// The localisations the program has catalogues for, the development one first.
QStringList localizations();

// A folder whose texts ("Localizable_ja.qm") come before the built-in ones: where the installed
// program keeps them. Empty (the default): the built-in texts only.
void setLocalizationFolder(const QString& folder);

// Qt's own texts (the labels and buttons of its dialogs, the folder chooser's among them) in the
// program's localisation: Qt's catalogue qtbase_<localisation>.qm from Qt's translations folder,
// installed on the application once. Nothing for "en", Qt's own language; without the catalogue
// Qt's texts stay English and a diagnostic line says so. Needs the application object.
void installQtTranslations(const QString& localization);

// The first of the user's preferred languages the program has texts for, else "en".
QString preferredLocalization();
QString preferredLocalization(const QStringList& userLanguages);

} // namespace appkit
