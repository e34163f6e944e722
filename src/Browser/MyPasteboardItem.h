#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Provides one promised file for a drag: "sample.txt" holding "Hello world!".
class MyPasteboardItem {
public:
    // The promised file's name, whatever the type asked for.
    QString fileNameForType(const QString& type) const;
    // Writes the file at `destination` (replacing one that is there, all or nothing) and then
    // calls `completion` with the error's text, or with none when it was written.
    void writePromiseTo(const QUrl& destination,
                        const std::function<void(const std::optional<QString>&)>& completion) const;
};
