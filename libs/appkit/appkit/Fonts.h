#pragma once

#include <QFont>
#include <QString>

namespace appkit {

// A font by the name the window code uses ("Helvetica", "Helvetica-Bold", "HiraKakuProN-W3"),
// on a family this system has; `size` in device-independent pixels. Other names are asked of
// the system as family names.
QFont font(const QString& name, qreal size);

} // namespace appkit
