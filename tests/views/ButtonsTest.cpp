/*
 * Checks the buttons that report to a delegate. makeButton gives each button a tag and a fixed
 * size, and QTest presses and releases the mouse on it. The tests then read the layer opacity and
 * the calls a RecordingVCDelegate records as "button <tag>". The round and labelled buttons are
 * checked for their corner radius, their painting and where their title and icon sit. The tab
 * button is checked for the title and bottom line it sizes at set-up, and for clicks that reach
 * its own clicked signal.
 */
#include "RecordingVCDelegate.h"

#include "Views/CusButton.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTabButton.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/LayoutHelpers.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tag is set before sizing, and sizeConstraints with ViewKind::button fixes the button to the
// given width and height, so later geometry checks can rely on them.
template <class Button> std::unique_ptr<Button> makeButton(qint64 tag, QSize size) {
    auto button = std::make_unique<Button>();
    button->setTag(tag);
    sizeConstraints(button.get(), ViewKind::button, size.width(), size.height());
    return button;
}

TEST(DelegateButtons, ReportTheirTagOnMouseUpAndAreDimmedWhilePressed) {
    RecordingVCDelegate delegate;
    auto round = makeButton<CusRoundButton>(3, {48, 48});
    auto labelled = makeButton<CusButton>(0, {150, 27});
    for (DelegateButton* button : {static_cast<DelegateButton*>(round.get()),
                                   static_cast<DelegateButton*>(labelled.get())}) {
        // The calls are cleared on each pass, so the expectation below sees only the call made by
        // the button in hand.
        delegate.calls.clear();
        button->setDelegate(&delegate);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        // While pressed the button is dimmed to 0.7, and nothing is reported until the release.
        EXPECT_DOUBLE_EQ(layerOpacity(button), 0.7);
        EXPECT_TRUE(delegate.calls.isEmpty());
        // Released far outside the button: still a click.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(500, -40));
        EXPECT_DOUBLE_EQ(layerOpacity(button), 1.0);
        // Only one call, carrying the tag: the round button, with tag 3, gives "button 3" and the
        // labelled one gives "button 0".
        EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("button %1").arg(button->tag())});
    }
}

TEST(DelegateButtons, WithoutADelegateOnlyTheOpacityChanges) {
    auto button = makeButton<CusButton>(1, {140, 30});
    QSignalSpy clicked(button.get(), &QAbstractButton::clicked);
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(layerOpacity(button.get()), 0.7);
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(layerOpacity(button.get()), 1.0);
    // Released inside the button, yet no clicked signal is emitted, so the release does not go
    // through QAbstractButton's click path.
    EXPECT_EQ(clicked.count(), 0);
}

TEST(DelegateButtons, AnyTagIsReportedAsItIs) {
    RecordingVCDelegate delegate;
    auto button = makeButton<CusRoundButton>(-1, {24, 24});
    button->setDelegate(&delegate);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    button->setTag(15);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    // The tag is read at each click, not fixed when the delegate is set, and a negative tag is
    // passed on unchanged.
    EXPECT_EQ(delegate.calls, (QStringList{"button -1", "button 15"}));
}

TEST(CusRoundButton, IsACircleOfItsWidthWithACentredIcon) {
    auto square = makeButton<CusRoundButton>(13, {24, 24});
    square->setBgColor(QColor(Qt::transparent));
    square->setIcon(QStringLiteral("refresh"), 18);
    // The radius is half the width: 24 gives 12.
    EXPECT_DOUBLE_EQ(square->layerStyle().cornerRadius, 12);
    // An 18-point icon in a 24-point button sits (24 - 18) / 2 = 3 points in from each edge.
    EXPECT_EQ(square->iconView()->geometry(), QRect(3, 3, 18, 18));
    EXPECT_EQ(square->iconView()->parentWidget(), square.get());

    auto wide = makeButton<CusRoundButton>(0, {60, 20});
    // The radius follows the width alone: 60 wide gives 30, even at 20 high.
    EXPECT_DOUBLE_EQ(wide->layerStyle().cornerRadius, 30);
}

TEST(CusRoundButton, WithoutBackgroundColourDrawsNothing) {
    auto button = makeButton<CusRoundButton>(0, {24, 24});
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(12, 12).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

    button->setBgColor(QColor(Qt::red));
    image.fill(Qt::transparent);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Red fills the centre, while (0, 0) lies outside the circle of radius 12 and stays clear.
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::red));
    // Outside the circle, in the corner.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(CusButton, CentresAWhiteTitleAsWideAsTheButton) {
    auto button = makeButton<CusButton>(0, {150, 27});
    button->setBgColor(QColor(118, 166, 181));
    button->setBorderColor(QColor(Qt::white));
    button->setupButtonLabel(QStringLiteral("Add"));
    EXPECT_EQ(button->label()->stringValue(), "Add");
    // The title spans the full 150 points, and its 17-point height sits (27 - 17) / 2 = 5 from the
    // top.
    EXPECT_EQ(button->label()->geometry(), QRect(0, 5, 150, 17));
    EXPECT_EQ(button->label()->textColor(), QColor(Qt::white));
    EXPECT_FALSE(button->label()->isEditable());
    const LayerStyle style = button->layerStyle();
    EXPECT_EQ(style.cornerRadius, 4);
    EXPECT_EQ(style.borderColor, QColor(Qt::white));
    EXPECT_EQ(style.borderWidth, 1);
}

TEST(CusTabButton, TakesItsWidthAtSetUpAndClicksThroughItsSignal) {
    RecordingVCDelegate delegate;
    auto tab = makeButton<CusTabButton>(1, {62, 40});
    tab->setBgColor(QColor(Qt::white));
    tab->setTabTitle(QStringLiteral("ONGOING"));
    tab->setupBottomBorder();
    // The 12-point title is centred at (40 - 12) / 2 = 14, and the 3-point line sits at 40 - 3 =
    // 37.
    EXPECT_EQ(tab->label()->geometry(), QRect(0, 14, 62, 12));
    EXPECT_EQ(tab->bottomBorder()->geometry(), QRect(0, 37, 62, 3));
    EXPECT_EQ(tab->label()->textColor(), tab->activeColor);

    // Resized later: the title and the line keep the width they were given.
    tab->resize(100, 40);
    EXPECT_EQ(tab->label()->width(), 62);

    // One call recolours both the title text and the bottom line's fill.
    tab->setTabColor(tab->inactiveColor);
    EXPECT_EQ(tab->label()->textColor(), tab->inactiveColor);
    EXPECT_EQ(tab->bottomBorder()->layerStyle().backgroundColor, tab->inactiveColor);

    QSignalSpy clicked(tab.get(), &QAbstractButton::clicked);
    QTest::mouseClick(tab.get(), Qt::LeftButton);
    tab->click();
    // Both a mouse click and click() emit clicked, because this button, unlike the delegate
    // buttons, goes through its signal.
    EXPECT_EQ(clicked.count(), 2);
}

} // namespace
