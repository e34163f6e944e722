/*
 * Implements the promised file for a drag: a fixed name, and a write through QSaveFile whose
 * outcome goes to the completion callback.
 */
#include "Browser/MyPasteboardItem.h"

#include <QSaveFile>

QString MyPasteboardItem::fileNameForType(const QString&) const {
    return QStringLiteral("sample.txt");
}

void MyPasteboardItem::writePromiseTo(
    const QUrl& destination,
    const std::function<void(const std::optional<QString>&)>& completion) const {
    std::optional<QString> error;
    if (!destination.isLocalFile()) {
        error = QStringLiteral("“%1” is not a local file.").arg(destination.toString());
    } else {
        QSaveFile file(destination.toLocalFile());
        const QByteArray text = QStringLiteral("Hello world!").toUtf8();
        // Without a successful commit, QSaveFile discards its temporary file, so a failed write
        // leaves any existing file untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            error = file.errorString();
    }
    if (completion)
        completion(error);
}
