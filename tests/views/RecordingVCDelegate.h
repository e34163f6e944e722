/*
 * Test double for the main view controller's delegate: each reported event appends a short line to
 * calls, so a test can compare the whole ordered list, with file counts and chosen ids written
 * into the text.
 */
#pragma once

#include "Views/MainTaskVCDelegate.h"

#include <QStringList>

// Records what the views report to the main view controller.
class RecordingVCDelegate : public MainTaskVCDelegate {
public:
    void headerButtonClicked(qint64 id) override { calls << QStringLiteral("button %1").arg(id); }
    void deleteKeyPressed() override { calls << QStringLiteral("delete"); }
    void returnKeyPressed() override { calls << QStringLiteral("return"); }
    void moveDroppedFiles(const QList<QUrl>& fileUrls) override {
        calls << QStringLiteral("move %1").arg(fileUrls.size());
    }
    void fileMoveDestinationSelected(const std::optional<QString>& folderUrl) override {
        // An absent destination records the prefix followed by an empty string.
        calls << QStringLiteral("destination ") + folderUrl.value_or(QString());
    }
    void duplicationDestinationSelected(const QString& clientId) override {
        calls << QStringLiteral("duplicate ") + clientId;
    }
    // Always answers with no files.
    QList<QUrl> fileUrlsForMoving() override { return {}; }

    QStringList calls;
};
