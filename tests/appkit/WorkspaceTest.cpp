/*
 * Checks that the shared Workspace hands web pages and files to the desktop through
 * QDesktopServices, with UrlCatcher receiving the URLs of one scheme in place of the desktop, and
 * that it returns icons for a file and a folder.
 */
#include "appkit/Workspace.h"

#include "TestSupport.h"

#include <QDesktopServices>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's browser and file opener: QDesktopServices hands URLs of a
// scheme to it instead of to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(const QString& scheme) : scheme_(scheme) {
        // The slot is named as a string, so catchUrl must stay a slot of this Q_OBJECT class.
        QDesktopServices::setUrlHandler(scheme_, this, "catchUrl");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> caught;

public slots:
    void catchUrl(const QUrl& url) { caught.append(url); }

private:
    QString scheme_;
};

} // namespace

TEST(Workspace, OpensPagesAndFilesThroughTheDesktop) {
    appkit::Workspace& workspace = appkit::Workspace::shared();
    {
        UrlCatcher browser("https");
        const QUrl page("https://example.com/?#/login");
        EXPECT_TRUE(workspace.openUrl(page));
        EXPECT_EQ(browser.caught, QList<QUrl>{page});
    }
    UrlCatcher files("file");
    // Compared fully encoded, so the escaped byte must pass through unchanged.
    const QUrl odd("file:///tmp/My%20Files/caf%E9.pdf"); // a name that is not UTF-8
    EXPECT_TRUE(workspace.openFile(odd));
    ASSERT_EQ(files.caught.size(), 1);
    EXPECT_EQ(files.caught[0].toString(QUrl::FullyEncoded), odd.toString(QUrl::FullyEncoded));
    // A URL that is not a file is refused and never reaches the catcher.
    EXPECT_FALSE(workspace.openFile(QUrl("https://example.com/a.pdf")));
    EXPECT_EQ(files.caught.size(), 1);
}

TEST(Workspace, GivesFilesAnIcon) {
    corvtest::ScratchDir dir;
    QFile file(dir.file("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(appkit::Workspace::shared().iconForFile(file.fileName()).isNull());
    EXPECT_FALSE(appkit::Workspace::shared().iconForFile(dir.path()).isNull());
}

#include "WorkspaceTest.moc"
