#include "appkit/Fonts.h"

#include <QStringList>

#include <algorithm>

namespace appkit {

namespace {

void substituteOnce() {
    // The names the window code uses are those of another desktop's fonts; these families come
    // with Debian (fonts-dejavu-core, fonts-noto-cjk) and cover the same scripts.
    static const bool substituted = [] {
        const QString latin = QStringLiteral("DejaVu Sans");
        QFont::insertSubstitutions(QStringLiteral("Helvetica"), QStringList{latin});
        QFont::insertSubstitutions(QStringLiteral("Helvetica-Bold"), QStringList{latin});
        QFont::insertSubstitutions(QStringLiteral("HiraKakuProN-W3"),
                                   QStringList{QStringLiteral("Noto Sans CJK JP"), latin});
        return true;
    }();
    Q_UNUSED(substituted);
}

} // namespace

QFont font(const QString& name, qreal size) {
    substituteOnce();
    QFont result(name);
    result.setPixelSize(std::max(1, qRound(size)));
    if (name.endsWith(QLatin1String("-Bold")))
        result.setBold(true);
    return result;
}

} // namespace appkit
