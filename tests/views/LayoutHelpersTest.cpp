/*
 * Tests the layout helpers: sizeConstraints fixes a view's width and height and returns them as a
 * pair, width first, and addEdgeConstraint ties one edge or centre of a view to an edge of a
 * container or sibling, with the constraint owned by the container passed in. The tests read back
 * geometry to check that placement happens at once. They also check that it is redone when a
 * constant changes or a shown view moves or resizes, and that it does not depend on the order
 * constraints are added.
 */
#include "Views/LayoutHelpers.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One placement case: the same attribute is used on both the view and the container, the constant
// is the offset, and name labels the generated test.
struct EdgeCase {
    const char* name;
    LayoutAttribute attribute;
    qreal constant;
    QPoint expectedTopLeft; // of a 20 x 10 view in a 200 x 100 container
};

class EdgeConstraintTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeConstraintTest, PlacesTheViewAgainstTheContainer) {
    const EdgeCase& c = GetParam();
    QWidget container;
    container.resize(200, 100);
    auto* view = new QWidget(&container);
    // The starting position matches none of the expected values, so a constraint that did nothing
    // would fail.
    view->move(3, 4);
    sizeConstraints(view, ViewKind::plainView, 20, 10);
    addEdgeConstraint(view, &container, &container, c.attribute, c.attribute, c.constant);
    EXPECT_EQ(view->size(), QSize(20, 10));
    const bool horizontal = c.attribute == LayoutAttribute::left ||
                            c.attribute == LayoutAttribute::right ||
                            c.attribute == LayoutAttribute::centerX;
    // Only the axis the attribute governs is checked; the other coordinate has no constraint and
    // is not asserted.
    if (horizontal)
        EXPECT_EQ(view->x(), c.expectedTopLeft.x());
    else
        EXPECT_EQ(view->y(), c.expectedTopLeft.y());
}

// Worked: right with -13 puts the right edge at 200 - 13 = 187, so x = 187 - 20 = 167; bottom
// gives 100 - 13 - 10 = 77; centerX gives (200 - 20) / 2 = 90 and centerY gives (100 - 10) / 2 =
// 45.
INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeConstraintTest,
    ::testing::Values(EdgeCase{"left", LayoutAttribute::left, 15, {15, 0}},
                      EdgeCase{"right", LayoutAttribute::right, -13, {167, 0}},
                      EdgeCase{"top", LayoutAttribute::top, 13, {0, 13}},
                      EdgeCase{"bottom", LayoutAttribute::bottom, -13, {0, 77}},
                      EdgeCase{"centerX", LayoutAttribute::centerX, 0, {90, 0}},
                      EdgeCase{"centerY", LayoutAttribute::centerY, 0, {0, 45}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LayoutHelpers, SizeConstraintsComeWidthFirstAndResizeTheView) {
    QWidget view;
    // The first constraint of the returned pair is the width one, and the view is already resized
    // to both constants.
    auto [width, height] = sizeConstraints(&view, ViewKind::button, 48, 30);
    EXPECT_EQ(width->firstAttribute(), LayoutAttribute::width);
    EXPECT_EQ(width->constant(), 48);
    EXPECT_EQ(height->firstAttribute(), LayoutAttribute::height);
    EXPECT_EQ(height->owner(), &view);
    EXPECT_EQ(view.size(), QSize(48, 30));
}

TEST(LayoutHelpers, AViewFollowsAChangedHeightAndAResizedContainer) {
    QWidget container;
    container.resize(100, 100);
    auto* view = new QWidget(&container);
    LayoutConstraint* height = sizeConstraints(view, ViewKind::plainView, 40, 20).second;
    addEdgeConstraint(view, &container, &container, LayoutAttribute::centerY,
                      LayoutAttribute::centerY, 0);
    addEdgeConstraint(view, &container, &container, LayoutAttribute::right, LayoutAttribute::right,
                      -10);
    // The right edge at 100 - 10 = 90 gives x = 50, and centre y 50 with height 20 gives y = 40.
    EXPECT_EQ(view->geometry(), QRect(50, 40, 40, 20));

    height->setConstant(60);
    // Changing the constant places the view again at once: height 60 around centre 50 gives y =
    // 20, and x is unchanged.
    EXPECT_EQ(view->geometry(), QRect(50, 20, 40, 60));

    // A container reports its new size once shown (a hidden one when it is shown).
    container.show();
    container.resize(200, 300);
    // Worked: right edge 200 - 10 = 190 gives x = 150, and centre y 150 minus half of 60 gives y =
    // 120.
    EXPECT_EQ(view->geometry(), QRect(150, 120, 40, 60));
}

TEST(LayoutHelpers, AViewIsPlacedAgainstTheOppositeEdgeOfASibling) {
    QWidget container;
    container.resize(300, 60);
    auto* bar = new QWidget(&container);
    auto* label = new QWidget(&container);
    sizeConstraints(label, ViewKind::textField, 160, 18);
    // The label is constrained to the bar before the bar is placed: order does not matter.
    addEdgeConstraint(label, bar, &container, LayoutAttribute::left, LayoutAttribute::right, 9);
    sizeConstraints(bar, ViewKind::plainView, 4, 30);
    addEdgeConstraint(bar, &container, &container, LayoutAttribute::left, LayoutAttribute::left,
                      20);
    // The bar's right edge is at 20 + 4 = 24, and the label starts 9 past it.
    EXPECT_EQ(label->x(), 20 + 4 + 9);

    // A gap below a sibling (top = other's bottom + 10), as the picker panel's buttons use.
    auto* below = new QWidget(&container);
    sizeConstraints(below, ViewKind::button, 10, 10);
    addEdgeConstraint(below, bar, &container, LayoutAttribute::top, LayoutAttribute::bottom, 10);
    // QRect::bottom() is the last pixel row inside the bar, so one is added to reach the edge the
    // constraint measures from, then the gap of 10.
    EXPECT_EQ(below->y(), bar->geometry().bottom() + 1 + 10);
}

TEST(LayoutHelpers, AViewDeeperInTheContainerIsPlacedInItsOwnParent) {
    QWidget container;
    container.resize(200, 100);
    auto* box = new QWidget(&container);
    box->setGeometry(50, 20, 100, 60);
    auto* icon = new QWidget(&container);
    sizeConstraints(icon, ViewKind::plainView, 18, 18);
    // The search icon of the main header: left = box left + 7, centre y = box centre y.
    addEdgeConstraint(icon, box, &container, LayoutAttribute::left, LayoutAttribute::left, 7);
    addEdgeConstraint(icon, box, &container, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    // Worked: left is 50 + 7 = 57; the box centre is 20 + 60 / 2 = 50, and an 18-high icon centred
    // there starts at 41.
    EXPECT_EQ(icon->geometry(), QRect(57, 41, 18, 18));

    // A shown view reports its moves, and the views placed against it follow.
    container.show();
    box->move(60, 30);
    // Moving the box by (10, 10) moves the icon by the same amount: 67 and 51.
    EXPECT_EQ(icon->pos(), QPoint(67, 51));
}

TEST(LayoutHelpers, EdgeConstraintsHaveAnEmptyIdentifier) {
    QWidget container;
    auto* view = new QWidget(&container);
    LayoutConstraint* constraint = addEdgeConstraint(
        view, &container, &container, LayoutAttribute::top, LayoutAttribute::top, 13);
    // The owner is the container passed as the third argument, and the second item is the view the
    // edge is tied to.
    EXPECT_TRUE(constraint->identifier().isEmpty());
    EXPECT_EQ(constraint->owner(), &container);
    EXPECT_EQ(constraint->secondItem(), &container);
}

TEST(LayoutHelpers, DarkTextColorIsOneSharedGrey) {
    const QColor& first = darkTextColor();
    const QColor& second = darkTextColor();
    // The same address on both calls shows that one shared object is returned, not a fresh colour
    // each time.
    EXPECT_EQ(&first, &second);
    // The 0.002 tolerance allows for 8-bit channels, and the equal channels make the colour a
    // grey.
    EXPECT_NEAR(first.redF(), 0.2, 0.002);
    EXPECT_EQ(first.red(), first.green());
    EXPECT_EQ(first.green(), first.blue());
}

} // namespace
