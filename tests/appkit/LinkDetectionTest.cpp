/*
 * Checks link detection in two ways. detectLinks runs on plain strings, and its result is compared
 * as a list of start, length and URL. A QTextEdit has automatic detection switched on, with a
 * recording workspace made the shared one, so the URLs that clicks open can be inspected. PrintTo
 * lets gtest print a DetectedLink in failure messages.
 */
#include "appkit/LinkDetection.h"

#include "testing/RecordingWorkspace.h"
#include "testing/ScopedShared.h"

#include <QTest>
#include <QTextEdit>

#include "PrintQt.h"

#include <gtest/gtest.h>

using appkit::DetectedLink;

namespace appkit {
// gtest finds this through argument-dependent lookup, so it has to sit in the appkit namespace
// beside DetectedLink.
void PrintTo(const DetectedLink& link, std::ostream* out) {
    *out << '{' << link.start << ", " << link.length << ", " << link.url.toString().toStdString()
         << '}';
}
} // namespace appkit

namespace {

struct LinkCase {
    const char* text;
    QList<DetectedLink> links;
};

class DetectLinksTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DetectLinksTest, FindsTheAddressesAndLeavesOutClosingPunctuation) {
    EXPECT_EQ(appkit::detectLinks(QString::fromUtf8(GetParam().text)), GetParam().links);
}

// In the second case the link starts at index 4, after "See ", and runs 25 characters to the final
// 1 of b=1, leaving the full stop out. Bare www and e-mail addresses gain http and mailto schemes.
// A parenthesis that closes one opened inside the path stays in the link. A scheme with nothing
// after it is no link.
INSTANTIATE_TEST_SUITE_P(
    Texts, DetectLinksTest,
    ::testing::Values(
        LinkCase{"no link here, just words.", {}},
        LinkCase{"See https://example.com/a?b=1.", {{4, 25, QUrl("https://example.com/a?b=1")}}},
        LinkCase{"(www.example.org)", {{1, 15, QUrl("http://www.example.org")}}},
        LinkCase{"wiki: https://en.example.org/Foo_(bar), ok",
                 {{6, 32, QUrl("https://en.example.org/Foo_(bar)")}}},
        LinkCase{"mail ana.lopez@example.co.jp!",
                 {{5, 23, QUrl("mailto:ana.lopez@example.co.jp")}}},
        LinkCase{"Entwurf für ftp://files.example.net/ü and x@y",
                 {{12, 25, QUrl("ftp://files.example.net/ü")}}},
        LinkCase{"two: http://a.example and http://b.example",
                 {{5, 16, QUrl("http://a.example")}, {26, 16, QUrl("http://b.example")}}},
        LinkCase{"https:// alone", {}}));

} // namespace

TEST(LinkDetection, ClickingALinkOpensItAndThePointerShowsAHand) {
    appkit::testing::RecordingWorkspace workspace;
    // Makes the recording workspace the shared one while installed lives, so the clicks below are
    // recorded in it.
    appkit::testing::ScopedShared<appkit::Workspace> installed(workspace);
    QTextEdit view;
    view.resize(400, 200);
    const QString text = QStringLiteral("Brief: https://example.com/brief and more words");
    view.setPlainText(text);
    appkit::setAutomaticLinkDetection(&view, true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Turns a text position into a viewport point three pixels right of that caret's centre, so
    // the mouse lands inside the character rather than on its left edge.
    const auto pointAt = [&](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        return view.cursorRect(cursor).center() + QPoint(3, 0);
    };
    const QPoint onLink = pointAt(text.indexOf(QLatin1String("example")));
    const QPoint onWords = pointAt(text.indexOf(QLatin1String("more")));

    QTest::mouseMove(view.viewport(), onWords);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(view.viewport(), onLink);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onWords);
    EXPECT_TRUE(workspace.openedUrls().isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(workspace.openedUrls(), QList<QUrl>{QUrl("https://example.com/brief")});
    EXPECT_EQ(view.toPlainText(), text); // drawn as a link, stored as it was typed

    // With detection off, a click on the same spot opens nothing more, so the recorded list keeps
    // its one URL.
    appkit::setAutomaticLinkDetection(&view, false);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(workspace.openedUrls().size(), 1);
}
