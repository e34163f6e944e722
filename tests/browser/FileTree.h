#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <unistd.h>

#include <gtest/gtest.h>

namespace browsertest {

// Everything under a folder: relative path → bytes, folders as "name/" with no bytes, a
// symbolic link as "-> " and its target (not followed). Comparing two of these checks every
// file's bytes before and after an operation.
using FileTree = std::map<QString, QByteArray>;

inline const QByteArray linkMark = "-> ";
inline QByteArray link(const QString& target) {
    return linkMark + QFile::encodeName(target);
}

inline FileTree readTree(const QString& root) {
    FileTree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            QByteArray target(4096, Qt::Uninitialized);
            const ssize_t length = readlink(QFile::encodeName(info.filePath()).constData(),
                                            target.data(), static_cast<size_t>(target.size()));
            EXPECT_GE(length, 0) << info.filePath().toStdString();
            target.truncate(std::max<ssize_t>(length, 0));
            tree[relative] = linkMark + target;
        } else if (info.isDir()) {
            tree[relative + QLatin1Char('/')] = {};
        } else {
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
            tree[relative] = file.readAll();
        }
    }
    return tree;
}

// Lays out a tree as readTree gives it.
inline void writeTree(const QString& root, const FileTree& tree) {
    for (const auto& [relative, bytes] : tree) {
        const QString path = root + QLatin1Char('/') + relative;
        if (relative.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        if (bytes.startsWith(linkMark)) {
            ASSERT_EQ(symlink(bytes.mid(linkMark.size()).constData(),
                              QFile::encodeName(path).constData()),
                      0)
                << path.toStdString();
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
}

inline bool isPart(const QString& relative, const QString& item) {
    return relative == item || relative.startsWith(item + QLatin1Char('/'));
}

// The tree without `item` (a file, or a folder with everything below it).
inline FileTree withoutPart(const FileTree& tree, const QString& item) {
    FileTree result;
    for (const auto& [relative, bytes] : tree)
        if (!isPart(relative, item))
            result[relative] = bytes;
    return result;
}

// The tree with a copy of `from` (and everything below it) at `to`.
inline FileTree withCopy(const FileTree& tree, const QString& from, const QString& to) {
    FileTree result = tree;
    for (const auto& [relative, bytes] : tree)
        if (isPart(relative, from))
            result[to + relative.mid(from.size())] = bytes;
    return result;
}

inline FileTree withMove(const FileTree& tree, const QString& from, const QString& to) {
    return withoutPart(withCopy(tree, from, to), from);
}

inline std::string describe(const FileTree& tree) {
    std::string out;
    for (const auto& [relative, bytes] : tree)
        out += relative.toStdString() + " (" + std::to_string(bytes.size()) + " bytes)\n";
    return out;
}

} // namespace browsertest
