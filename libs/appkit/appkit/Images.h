#pragma once

#include <QIcon>
#include <QString>

namespace appkit {

// The program's named images ("done_active", "add_user", ...), drawn as SVG and scalable to any
// size. A name without an image gives a null icon and a diagnostic line.
QIcon image(const QString& name);

} // namespace appkit
