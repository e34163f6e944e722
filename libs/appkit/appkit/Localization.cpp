/*
 * Looks up UI texts by key in compiled Qt catalogs named Localizable_<code>.qm, reading them from
 * an optional folder first and then from the :/i18n resources. The list of localizations comes
 * only from the resource catalogs, with "en" always first. The preferred localization is picked
 * once, from the system's UI languages, on the first lookup. Keys without a text come back as the
 * key itself with a warning, and installQtTranslations separately loads Qt's own translations for
 * a chosen code.
 */
#include "appkit/Localization.h"

#include "appkit/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <map>
#include <memory>

namespace appkit {

namespace {

// Fallback for any localization not in localizations(), and the one code installQtTranslations
// skips.
const QString kDevelopmentLocalization = QStringLiteral("en");
const QString kCatalogFolder = QStringLiteral(":/i18n");

QString catalogName(const QString& localization) {
    return QStringLiteral("Localizable_%1.qm").arg(localization);
}

QString& localizationFolder() {
    static QString folder;
    return folder;
}

// Loaded on first use and kept to the end of the process, by file (none where a file is missing).
const QTranslator* translatorFor(const QString& localization) {
    // Keyed by file path; a failed load stays as a null entry, so that file is never loaded again.
    static std::map<QString, QTranslator*> translators;
    const QString name = catalogName(localization);
    QStringList files;
    if (!localizationFolder().isEmpty())
        files.append(QDir(localizationFolder()).filePath(name));
    files.append(QDir(kCatalogFolder).filePath(name));
    bool tried = false;
    for (const QString& file : files) {
        auto [found, isNew] = translators.try_emplace(file);
        if (isNew) {
            tried = true;
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(file))
                found->second = translator.release();
        }
        if (found->second)
            return found->second;
    }
    // Warns only when some path was tried for the first time, so repeated lookups of a missing
    // catalog stay quiet.
    if (tried)
        qCWarning(lcAppkit, "appkit: no texts for the localisation \"%s\"",
                  qPrintable(localization));
    return nullptr;
}

} // namespace

QString localized(const char* key) {
    // Chosen once, on the first call; later changes to the system languages are not seen.
    static const QString preferred = preferredLocalization();
    return localized(key, preferred);
}

QString localized(const char* key, const QString& localization) {
    const QString chosen =
        localizations().contains(localization) ? localization : kDevelopmentLocalization;
    const QTranslator* translator = translatorFor(chosen);
    const QString text = translator ? translator->translate(nullptr, key) : QString();
    if (text.isEmpty()) {
        qCWarning(lcAppkit, "appkit: no text for the key \"%s\"", key);
        // An empty translation counts as missing, so the key's own UTF-8 text is returned instead.
        return QString::fromUtf8(key);
    }
    return text;
}

void setLocalizationFolder(const QString& folder) {
    localizationFolder() = folder;
}

void installQtTranslations(const QString& localization) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || localization == kDevelopmentLocalization)
        return;
    const QString name = QStringLiteral("qtbase_") + localization;
    // The translator's object name doubles as a marker, so a second call for the same code loads
    // nothing.
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder)) {
        qCWarning(lcAppkit, "appkit: no Qt texts for the localisation \"%s\" in %s",
                  qPrintable(localization), qPrintable(folder));
        return;
    }
    translator->setObjectName(name);
    // The application owns it from here, to the end of the process.
    translator->setParent(application);
    QCoreApplication::installTranslator(translator.release());
}

QStringList localizations() {
    static const QStringList found = [] {
        QStringList names{kDevelopmentLocalization};
        static const QRegularExpression catalog(QStringLiteral("^Localizable_(\\w+)\\.qm$"));
        const QStringList files = QDir(kCatalogFolder).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const auto match = catalog.match(file);
            // Example: "Localizable_ja.qm" adds "ja"; a catalog for "en" is not listed twice.
            if (match.hasMatch() && !names.contains(match.captured(1)))
                names.append(match.captured(1));
        }
        return names;
    }();
    return found;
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
        // Example: "ja_JP.UTF-8" reduces to "ja"; the first user language whose code is available
        // wins.
        if (available.contains(code))
            return code;
    }
    return kDevelopmentLocalization;
}

} // namespace appkit
