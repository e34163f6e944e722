/*
 * Builds, writes and reads back what a row drag carries, and tells whether a dropped payload came
 * from a given table of this process. from() stamps the payload with the process id and the table
 * object's address. encoded() writes a version, that id, the address, a row count and then a
 * row/id pair per row. decode() reads the same layout and refuses any payload that departs from
 * it. startedIn() checks the stamps against the running process and a candidate table.
 */
#include "VC/RowDragPayload.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace {

// Raised when the encoding changes; a payload of another version is refused.
constexpr quint32 kVersion = 1;
// More rows than any list holds: a payload claiming them is not ours.
constexpr qint32 kMaxRows = 1 << 20;

} // namespace

RowDragPayload RowDragPayload::from(const QObject& table, QList<int> rows, QStringList ids) {
    RowDragPayload payload;
    payload.processId = QCoreApplication::applicationPid();
    payload.sourceTable = reinterpret_cast<quintptr>(&table);
    payload.rows = std::move(rows);
    payload.ids = std::move(ids);
    return payload;
}

QByteArray RowDragPayload::encoded() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kVersion << processId << quint64(sourceTable) << qint32(rows.size());
    // ids.value(i) gives an empty string where ids is shorter than rows, so every row still gets
    // its pair.
    for (int i = 0; i < rows.size(); ++i)
        out << qint32(rows[i]) << ids.value(i);
    return bytes;
}

std::optional<RowDragPayload> RowDragPayload::decode(const QMimeData& data) {
    if (!data.hasFormat(kRowDragMimeType))
        return std::nullopt;
    const QByteArray bytes = data.data(kRowDragMimeType);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    quint64 table = 0;
    qint32 count = 0;
    RowDragPayload payload;
    in >> version >> payload.processId >> table >> count;
    // The count must lie in 1..kMaxRows before any row is read, so an empty payload or a corrupt
    // huge count is refused rather than looped over.
    if (in.status() != QDataStream::Ok || version != kVersion || count <= 0 || count > kMaxRows)
        return std::nullopt;
    payload.sourceTable = static_cast<quintptr>(table);
    for (qint32 i = 0; i < count; ++i) {
        qint32 row = -1;
        QString id;
        in >> row >> id;
        // A truncated stream or a negative row spoils the whole payload, not just that row.
        if (in.status() != QDataStream::Ok || row < 0)
            return std::nullopt;
        payload.rows.append(row);
        payload.ids.append(id);
    }
    // Bytes left after the declared rows mean a different layout, so the payload is refused.
    if (!in.atEnd())
        return std::nullopt;
    return payload;
}

// Both stamps must match: the address alone could equal that of a table in another running copy of
// the program.
bool RowDragPayload::startedIn(const QObject& table) const {
    return processId == QCoreApplication::applicationPid() &&
           sourceTable == reinterpret_cast<quintptr>(&table);
}
