#pragma once

#include <QIcon>
#include <QString>

namespace appkit {

// A named image ("done_active", "add_user", ...) from the program's resources, where the program
// puts its images as :/images/<name>.svg, scalable to any size. A name without an image gives a
// null icon and a diagnostic line.
QIcon image(const QString& name);

} // namespace appkit
