/*
 * Checks appkit::image. Every name in kImageNames must give a non-null icon that draws at least
 * one pixel that is not fully transparent. Unknown, path-like and empty names give a null icon. A
 * missing name logs exactly one message under a fixed category, which the last test catches by
 * installing a handler that records each message's category and text into a vector at file scope.
 */
#include "appkit/Images.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every image name the window and its sheets use.
const char* const kImageNames[] = {
    "add_user",    "calendar",   "close",      "close_black",      "done_active", "done_inactive",
    "import_file", "left_arrow", "new_folder", "new_window",       "pin",         "pin_active",
    "refresh",     "search",     "workspace",  "workspace_active",
};

// Renders the icon at 48 pixels and scans for any pixel with alpha above zero, so a fully
// transparent image counts as not drawn.
bool hasVisiblePixels(const QIcon& icon) {
    const QImage image = icon.pixmap(48).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class NamedImageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NamedImageTest, ResolvesAndDraws) {
    const QIcon icon = appkit::image(GetParam());
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(hasVisiblePixels(icon));
}

INSTANTIATE_TEST_SUITE_P(Names, NamedImageTest, ::testing::ValuesIn(kImageNames),
                         [](const auto& test) { return std::string(test.param); });

TEST(NamedImage, AnUnknownOrMalformedNameGivesANullImage) {
    EXPECT_TRUE(appkit::image("no_such_image").isNull());
    EXPECT_TRUE(appkit::image("../images/pin").isNull());
    EXPECT_TRUE(appkit::image("").isNull());
}

namespace {

struct Message {
    QString category;
    QString text;
};
std::vector<Message> captured;

void capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
    captured.push_back({QString::fromLatin1(context.category), text});
}

} // namespace

TEST(NamedImage, AMissingImageIsReportedUnderTheDesktopLayersCategory) {
    captured.clear();
    // The previous handler goes back before any assertion, so a failing ASSERT cannot leave
    // capture installed for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    (void)appkit::image("not_an_image");
    qInstallMessageHandler(previous);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].category, "corv.appkit");
    EXPECT_EQ(captured[0].text, "appkit: no image named \"not_an_image\"");
}
