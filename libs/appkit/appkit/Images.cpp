/*
 * Loads named SVG icons from the program's resources and caches each one that loads, so later
 * calls for that name return the stored icon. Names that fail are not cached, so each such call
 * warns again.
 */
#include "appkit/Images.h"

#include "appkit/Logging.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace appkit {

QIcon image(const QString& name) {
    static QHash<QString, QIcon> loaded;
    auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;
    // Names are plain words; anything else could reach other resources.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    if (!plainName.match(name).hasMatch() || !QFile::exists(path)) {
        qCWarning(lcAppkit, "appkit: no image named \"%s\"", qPrintable(name));
        return {};
    }
    return *loaded.insert(name, QIcon(path));
}

} // namespace appkit
