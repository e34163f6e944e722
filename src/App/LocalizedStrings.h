#pragma once

#include <QStringList>

// Every localisation key the program has texts for (in its resources, :/i18n).
QStringList localizedStringKeys();
