/*
 * Tests TaskCellView, the row of the task list: how each setup step and each retitle changes the
 * row height, and that the static title measure equals the platform's wrapped bounding box for a
 * 13-point Helvetica title 140 wide. It also checks that subviews are made only once the row is
 * shown, where they sit in the card, and how the deadline date is written and coloured. buildRow
 * performs the setup calls in the order the list uses, and most tests start from it so the card,
 * icon, title and date label all exist.
 */
#include "Views/TaskCellView.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/ViewColors.h"

#include <appkit/Fonts.h>

#include <QFontMetricsF>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Long enough to wrap onto several lines at the 140-wide title width.
const QString longTitle = QStringLiteral(
    "Send the revised estimate for the spring catalogue to the printer and ask for proofs");

// The sequence the task list uses for a row.
void buildRow(TaskCellView& cell, const QString& title) {
    // The height reported after each of these steps is checked in
    // OffersTheRowHeightOfEachBuildingStep.
    cell.setupBaseView();
    cell.setupDoneIcon();
    cell.setupTitleLabel(title);
    cell.setupDateLabel(QString());
}

TEST(TaskCellView, OffersTheRowHeightOfEachBuildingStep) {
    TaskCellView cell;
    // A fresh cell reports 68 before any step, and the base view alone is 54 without changing the
    // row height.
    EXPECT_EQ(cell.cellHeight(), 68);
    cell.setupBaseView();
    EXPECT_EQ(cell.baseViewHeight(), 54);
    EXPECT_EQ(cell.cellHeight(), 68);

    const qreal title = TaskCellView::measureTitleHeight(QStringLiteral("Call the printer"));
    ASSERT_GT(title, 0);
    cell.setupTitleLabel(QStringLiteral("Call the printer"));
    // Once a title is set, the card is the title height plus 15 and the row is the title height
    // plus 30; a 16-high title gives 31 and 46.
    EXPECT_EQ(cell.textLabelHeight(), title);
    EXPECT_EQ(cell.baseViewHeight(), title + 15);
    EXPECT_EQ(cell.cellHeight(), title + 30);

    // The date line adds 18 more, and setupDateLabel returns the new row height: a 16-high title
    // gives 64.
    EXPECT_EQ(cell.setupDateLabel(QString()), title + 48);
    EXPECT_EQ(cell.cellHeight(), title + 48);

    cell.setTaskTitle(QStringLiteral("Call"));
    // Retitling measures again, so the row follows the new title's height.
    EXPECT_EQ(cell.cellHeight(), TaskCellView::measureTitleHeight(QStringLiteral("Call")) + 48);
}

TEST(TaskCellView, ALongTitleWrapsAndGrowsTheRowByWholeLines) {
    TaskCellView cell;
    buildRow(cell, QStringLiteral("Short"));
    const qreal oneLine = cell.cellHeight();
    cell.setTaskTitle(longTitle);
    EXPECT_GT(cell.cellHeight(), oneLine);
    // Every extra line adds one line height.
    const qreal lineHeight = TaskCellView::measureTitleHeight(QStringLiteral("a\nb")) -
                             TaskCellView::measureTitleHeight(QStringLiteral("a"));
    const qreal extraLines = (cell.cellHeight() - oneLine) / lineHeight;
    // The growth must be a whole number of lines within 0.01, and the long title needs at least
    // two extra lines.
    EXPECT_NEAR(extraLines, std::round(extraLines), 0.01);
    EXPECT_GE(std::round(extraLines), 2);

    // The label shown has the measured height and wraps at 140 points.
    cell.resize(200, static_cast<int>(cell.cellHeight()));
    // The label's pixel height is the measured height rounded to the nearest integer.
    EXPECT_EQ(cell.label()->height(), qRound(cell.textLabelHeight()));
    EXPECT_EQ(cell.label()->width(), 140);
    EXPECT_TRUE(cell.label()->wraps());
}

// A row is its wrapped title, the date line under it (13 + 5) and a margin of 15 above and
// below the card, whether the table measures it, a cell is built for it or a cell is retitled.
class RowHeightTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RowHeightTest, IsOneMeasureForTheTableAndItsCells) {
    const QString title = QString::fromUtf8(GetParam());
    const qreal expected = TaskCellView::measureTitleHeight(title) + 48;
    // The static measure, usable for a row with no cell built, must equal what a built or retitled
    // cell reports, for empty, wrapped, multi-line and non-Latin titles.
    EXPECT_EQ(TaskCellView::cellHeightForTitle(title), expected);

    TaskCellView built;
    buildRow(built, title);
    EXPECT_EQ(built.cellHeight(), expected);
    // The card is 15 less than the row in both cases.
    EXPECT_EQ(built.baseViewHeight(), expected - 15);

    TaskCellView retitled;
    buildRow(retitled, QStringLiteral("Before"));
    retitled.setTaskTitle(title);
    EXPECT_EQ(retitled.cellHeight(), expected);
    EXPECT_EQ(retitled.baseViewHeight(), expected - 15);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, RowHeightTest,
    ::testing::Values("", "Call", "two\nlines",
                      "Send the revised estimate for the spring catalogue to the printer",
                      "印刷所に電話"));

class TitleHeightTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TitleHeightTest, IsThePlatformsMeasureOfTheWrappedTitle) {
    const QString title = QString::fromUtf8(GetParam());
    // The reference is computed independently: a 140-wide box with a height of 1e6 so nothing is
    // clipped, left-aligned with word wrap.
    const QFontMetricsF metrics(appkit::font(QStringLiteral("Helvetica"), 13));
    const qreal expected =
        metrics.boundingRect(QRectF(0, 0, 140, 1e6), Qt::AlignLeft | Qt::TextWordWrap, title)
            .height();
    // Exact equality, not a tolerance: the measure must match the platform's value exactly.
    EXPECT_EQ(TaskCellView::measureTitleHeight(title), expected);
}

// Short titles take a quicker road than wrapped ones; both must give the platform's answer.
INSTANTIATE_TEST_SUITE_P(Titles, TitleHeightTest,
                         ::testing::Values("Call", "Invoice 2026-113 for Acme", "",
                                           "日本語のタスク", "émigré façade naïve", "two\nlines",
                                           "tab\tstop", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                                           "Send the revised estimate for the spring catalogue"));

// Wrapped titles are measured word by word; generated titles put line ends at every distance
// from the line width, and each must come out as the platform lays it out.
TEST(TaskCellView, WrappedTitlesMeasureAsThePlatformLaysThemOut) {
    const QStringList words = {
        "Send",   "the",     "revised",  "estimate", "for",        "spring",  "catalogue",
        "to",     "printer", "and",      "ask",      "proofs",     "Invoice", "2026",
        "Acme",   "(draft)", "client's", "done.",    "ready?",     "Müller",  "façade",
        "WWW",    "i",       "mmmm",     "Q3;",      "\"quoted\"", "R&D",     "a,b",
        "Straße", "ÆØÅ",     "x",        "1.5"};
    const QFontMetricsF metrics(appkit::font(QStringLiteral("Helvetica"), 13));
    // A linear congruential generator with a fixed seed, so the same 600 titles come up on every
    // run and a failure can be replayed.
    quint32 state = 12345;
    const auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        // The low eight bits are dropped because the low bits of this kind of generator repeat on
        // short cycles.
        return (state >> 8) % bound;
    };
    for (int n = 0; n < 600; ++n) {
        QStringList picked;
        // Each title has from 2 + 0 = 2 up to 2 + 13 = 15 words.
        const quint32 count = 2 + next(14);
        for (quint32 i = 0; i < count; ++i)
            picked << words[static_cast<qsizetype>(next(static_cast<quint32>(words.size())))];
        const QString title = picked.join(QLatin1Char(' '));
        const qreal expected =
            metrics.boundingRect(QRectF(0, 0, 140, 1e6), Qt::AlignLeft | Qt::TextWordWrap, title)
                .height();
        // ASSERT stops at the first mismatch and prints the title that caused it.
        ASSERT_EQ(TaskCellView::measureTitleHeight(title), expected) << title.toStdString();
    }
}

TEST(TaskCellView, RowDataMakesNoSubviewsUntilShown) {
    TaskCellView cell;
    buildRow(cell, QStringLiteral("Invoice"));
    cell.setDoneState(true);
    cell.setSelectedStyle(true);
    // Setting the title, done state and selection only stores data: no child widget exists until
    // the cell is shown.
    EXPECT_TRUE(cell.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(cell.title(), "Invoice");

    cell.resize(200, static_cast<int>(cell.cellHeight()));
    cell.show();
    LayerView* card = cell.baseView();
    EXPECT_EQ(card->parentWidget(), &cell);
    // In a 200-wide row the card is 200 - 9 - 9 = 182 wide, starts at x 9 and is centred
    // vertically within one pixel.
    EXPECT_EQ(card->size(), QSize(182, qRound(cell.baseViewHeight())));
    EXPECT_NEAR(card->geometry().center().y(), cell.rect().center().y(), 1);
    EXPECT_EQ(card->x(), 9);
    EXPECT_EQ(cell.label()->parentWidget(), card);
    // The title's right edge is 10 in from the card's right edge, at 172.
    EXPECT_EQ(cell.label()->geometry().right() + 1, 182 - 10);
    EXPECT_EQ(cell.label()->stringValue(), "Invoice");
    EXPECT_EQ(cell.label()->identifier(), "task_list_item");
    // The date label is 80 by 13 in the card's bottom right with an inset of 5: x = 182 - 5 - 80 =
    // 97, y = card height - 18.
    EXPECT_EQ(cell.dateLabel()->geometry(), QRect(182 - 5 - 80, card->height() - 5 - 13, 80, 13));
    // The done icon is 18 square, 8 from the left and centred vertically, with integer division
    // rounding down.
    EXPECT_EQ(cell.doneIcon()->geometry(), QRect(8, (card->height() - 18) / 2, 18, 18));
    // The selected style stored before showing is applied once the card exists: a 1.5 border in
    // this colour.
    EXPECT_EQ(card->layerStyle().borderColor, rgb(0.47, 0.68, 0.75));
    EXPECT_EQ(card->layerStyle().borderWidth, 1.5);
    EXPECT_FALSE(cell.doneIcon()->iconView()->image().isNull());
}

TEST(TaskCellView, TheTitleKeepsWhatWasTypedIntoTheLabel) {
    TaskCellView cell;
    buildRow(cell, QStringLiteral("Draft"));
    // title() reads back from the label, so an edit made in the label is what the cell reports.
    cell.label()->setStringValue(QStringLiteral("Final"));
    EXPECT_EQ(cell.title(), "Final");
}

TEST(TaskCellView, SelectedStyleSwitchesTheCardBorder) {
    TaskCellView cell;
    buildRow(cell, QStringLiteral("x"));
    cell.setSelectedStyle(true);
    cell.setSelectedStyle(false);
    // Turning selection off restores the plain grey border of width 1.0.
    EXPECT_EQ(cell.baseView()->layerStyle().borderColor, grey(0.88));
    EXPECT_EQ(cell.baseView()->layerStyle().borderWidth, 1.0);
}

struct DeadlineTextCase {
    QDate date;
    const char* text;
};

class DeadlineTextTest : public ::testing::TestWithParam<DeadlineTextCase> {};

TEST_P(DeadlineTextTest, ShowsTheMonthAbbreviationAndTheDay) {
    const DeadlineTextCase& c = GetParam();
    TaskCellView cell;
    buildRow(cell, QStringLiteral("x"));
    // The deadline is built in local time, so the day shown must be the day given even at 23:30.
    cell.setDeadLineText(QDateTime(c.date, QTime(23, 30)));
    // The expected texts show a month abbreviation with a trailing period, a three-letter month
    // written whole, and the day without a leading zero.
    EXPECT_EQ(cell.deadLineText(), QString::fromLatin1(c.text));
    EXPECT_EQ(cell.dateLabel()->stringValue(), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(Dates, DeadlineTextTest,
                         ::testing::Values(DeadlineTextCase{{2026, 5, 5}, "May 5"},
                                           DeadlineTextCase{{2026, 12, 12}, "Dec. 12"},
                                           DeadlineTextCase{{2027, 3, 3}, "Mar. 3"},
                                           DeadlineTextCase{{2026, 1, 31}, "Jan. 31"},
                                           DeadlineTextCase{{2026, 9, 1}, "Sep. 1"}));

TEST(TaskCellView, TheDeadlineDayIsTakenInTheLocalCalendar) {
    // 23:30 UTC on 2 March is already 3 March east of UTC, still 2 March west of it.
    const QDateTime utc(QDate(2026, 3, 2), QTime(23, 30), QTimeZone::utc());
    // The expected day comes from converting to local time, so the test holds whatever time zone
    // the machine uses.
    EXPECT_EQ(TaskCellView::deadLineTextFor(utc),
              QStringLiteral("Mar. %1").arg(utc.toLocalTime().date().day()));
}

struct BandCase {
    int days;
    QColor colour;
};

class DeadlineColourTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(DeadlineColourTest, ColoursTheDateByTheDaysLeft) {
    TaskCellView cell;
    buildRow(cell, QStringLiteral("x"));
    // The argument is the number of days left, and the label's text colour must follow the stored
    // colour.
    cell.setDeadLineColor(GetParam().days);
    EXPECT_EQ(cell.deadLineColor(), GetParam().colour);
    EXPECT_EQ(cell.dateLabel()->textColor(), GetParam().colour);
}

const QColor red = rgb(0.9, 0.41, 0.41);
const QColor amber = rgb(0.86, 0.68, 0.26);
const QColor blue = rgb(0.46, 0.65, 0.72);

// The cases fix the band edges: -3, 0 and 1 days are red, 2 and 4 are amber, 5 and 40 are blue.
INSTANTIATE_TEST_SUITE_P(Bands, DeadlineColourTest,
                         ::testing::Values(BandCase{-3, red}, BandCase{0, red}, BandCase{1, red},
                                           BandCase{2, amber}, BandCase{4, amber},
                                           BandCase{5, blue}, BandCase{40, blue}));

TEST(TaskCellView, AnUncolouredDateIsBlue) {
    TaskCellView cell;
    buildRow(cell, QStringLiteral("x"));
    // Without a call to setDeadLineColor, the date uses the same blue as the far band.
    EXPECT_EQ(cell.dateLabel()->textColor(), blue);
}

} // namespace
