#pragma once

#include <appkit/Alert.h>

#include <QStringList>

#include <functional>

class QWidget;

// A warning alert with the given texts and buttons (none: the alert's default button).
appkit::Alert makeAlert(const QString& message, const QString& information,
                        const QStringList& buttons = {});

// Shows `alert` as a sheet on the window of `view`; without a window nothing is shown.
void beginSheet(
    QWidget* view, const appkit::Alert& alert, std::function<void(int)> completion = [](int) {});
