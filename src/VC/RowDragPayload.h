#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;
class QObject;

// The program's own MIME type for client and task rows dragged to reorder a list. The payload
// means nothing outside this process: it names the table the drag started in.
inline const QString kRowDragMimeType = QStringLiteral("application/x-corvantis-list-rows");

// What a row drag carries: where it started, the dragged rows (ascending, as they were when the
// drag began) and the ids of their records, read at that moment.
struct RowDragPayload {
    qint64 processId = 0;
    quintptr sourceTable = 0;
    QList<int> rows;
    QStringList ids;

    // The payload of a drag of `rows`/`ids` out of `table` in this process.
    static RowDragPayload from(const QObject& table, QList<int> rows, QStringList ids);
    QByteArray encoded() const;
    // Nothing unless `data` holds a well-formed payload under kRowDragMimeType.
    static std::optional<RowDragPayload> decode(const QMimeData& data);

    // Whether the drag started in `table` of this process.
    bool startedIn(const QObject& table) const;
};
