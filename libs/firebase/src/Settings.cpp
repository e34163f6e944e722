/*
 * Reads the service settings from a property list and builds the service URLs from them.
 * readTopDictionary collects the string and boolean entries of the list's top dictionary.
 * fromPropertyList requires an API key and a project id among them, and bundled applies it to a
 * resource built into the program. Each URL goes to the hosted service unless an emulator host is
 * set; then it goes over plain HTTP to that host.
 */
#include <firebase/Settings.h>

#include <QFile>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

namespace fb {

namespace {

constexpr auto kBundledResource = ":/GoogleService-Info.plist";

// The string and boolean values of the property list's top dictionary.
std::optional<QHash<QString, QString>> readTopDictionary(const QByteArray& xml, QString* error) {
    QXmlStreamReader reader(xml);
    QHash<QString, QString> values;
    // Depth counts open elements: plist is 1, the top dict 2, and its key and value elements 3;
    // deeper elements, such as the contents of nested arrays or dicts, are skipped.
    int depth = 0;
    // Holds the last key read, so the next value at depth 3 is stored under it; an array or dict
    // value stores nothing, and the next key replaces it.
    QString key;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const auto name = reader.name();
            if (depth == 1 && name != QLatin1String("plist")) {
                *error = QStringLiteral("not a property list");
                return std::nullopt;
            }
            if (depth != 3)
                continue;
            if (name == QLatin1String("key")) {
                // readElementText consumes the end tag, so no end event follows and the depth is
                // lowered here.
                key = reader.readElementText();
                --depth;
            } else if (name == QLatin1String("string")) {
                values.insert(key, reader.readElementText().trimmed());
                --depth;
            } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
                // An empty <true/> or <false/> still gives its own end event, which lowers the
                // depth; the value is stored as the text "true" or "false".
                values.insert(key, name.toString());
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return std::nullopt;
    }
    return values;
}

QString serviceRoot(const QString& emulatorHost, const QString& hostedRoot,
                    const QString& emulatedPath) {
    if (emulatorHost.isEmpty())
        return hostedRoot;
    return QStringLiteral("http://") + emulatorHost + emulatedPath;
}

} // namespace

std::optional<Settings> Settings::fromPropertyList(const QByteArray& xml, QString* error) {
    QString reason;
    const auto values = readTopDictionary(xml, &reason);
    if (!values) {
        // error may be null; the reason is gathered anyway.
        if (error)
            *error = reason;
        return std::nullopt;
    }
    Settings settings;
    // Missing entries read as empty strings; empty emulator hosts mean the hosted services.
    settings.apiKey = values->value(QStringLiteral("API_KEY"));
    settings.projectId = values->value(QStringLiteral("PROJECT_ID"));
    settings.authEmulatorHost = values->value(QStringLiteral("AUTH_EMULATOR_HOST"));
    settings.firestoreEmulatorHost = values->value(QStringLiteral("FIRESTORE_EMULATOR_HOST"));
    if (settings.apiKey.isEmpty() || settings.projectId.isEmpty()) {
        if (error)
            *error = QStringLiteral("API_KEY and PROJECT_ID are required");
        return std::nullopt;
    }
    return settings;
}

std::optional<Settings> Settings::bundled(QString* error) {
    QFile file(QString::fromLatin1(kBundledResource));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the resource GoogleService-Info is missing");
        return std::nullopt;
    }
    QString reason;
    auto settings = fromPropertyList(file.readAll(), &reason);
    if (!settings && error)
        *error = QStringLiteral("GoogleService-Info: ") + reason;
    return settings;
}

// The API key is percent-encoded, like the project id below, so reserved characters cannot break
// the query or the path.
QString Settings::identityToolkitUrl(const QString& method) const {
    return serviceRoot(authEmulatorHost, QStringLiteral("https://identitytoolkit.googleapis.com"),
                       QStringLiteral("/identitytoolkit.googleapis.com")) +
           QStringLiteral("/v1/") + method + QStringLiteral("?key=") +
           QString::fromLatin1(QUrl::toPercentEncoding(apiKey));
}

QString Settings::secureTokenUrl() const {
    return serviceRoot(authEmulatorHost, QStringLiteral("https://securetoken.googleapis.com"),
                       QStringLiteral("/securetoken.googleapis.com")) +
           QStringLiteral("/v1/token?key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey));
}

// The document emulator takes the same path as the hosted service, so its extra path is empty.
QString Settings::documentsUrl() const {
    return serviceRoot(firestoreEmulatorHost, QStringLiteral("https://firestore.googleapis.com"),
                       QString()) +
           QStringLiteral("/v1/projects/") +
           QString::fromLatin1(QUrl::toPercentEncoding(projectId)) +
           QStringLiteral("/databases/(default)/documents");
}

} // namespace fb
