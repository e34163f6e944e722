// The deadline picker: a day and a time of day picked by the user make one moment, which the
// picker announces; a moment shown by the program is announced to no one.
#include "VC/DatePicker.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace {

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        picker.resize(140, 148);
        picker.show();
        picker.setDateValue(shown);
    }

    QTableView* days() const {
        return picker.calendar()->findChild<QTableView*>(
            QStringLiteral("qt_calendar_calendarview"));
    }

    DatePicker picker;
    const QDateTime shown{QDate(2024, 3, 7), QTime(9, 41, 30)};
    QSignalSpy chosen{&picker, &DatePicker::dateChosen};
};

TEST_F(DatePickerTest, ShowsTheMomentItIsGivenWithoutAnnouncingIt) {
    EXPECT_EQ(picker.dateValue(), shown);
    EXPECT_EQ(picker.calendar()->selectedDate(), shown.date());
    EXPECT_EQ(picker.timeEdit()->time(), shown.time());
    // Hours and minutes, in the locale's short form.
    EXPECT_FALSE(picker.timeEdit()->displayFormat().contains(QLatin1Char('s')));
    EXPECT_TRUE(picker.timeEdit()->displayFormat().contains(QLatin1String("mm")));
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(DatePickerTest, PickingADayKeepsTheTimeOfDay) {
    ASSERT_NE(days(), nullptr);
    days()->setFocus();
    QTest::keyClick(days(), Qt::Key_Right);
    const QDateTime next(QDate(2024, 3, 8), shown.time());
    EXPECT_EQ(picker.dateValue(), next);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toDateTime(), next);
}

TEST_F(DatePickerTest, SettingTheTimeKeepsTheDayToTheMinute) {
    picker.timeEdit()->setFocus();
    picker.timeEdit()->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(picker.timeEdit(), Qt::Key_Up);
    const QDateTime later(shown.date(), QTime(10, 41));
    EXPECT_EQ(picker.dateValue(), later);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toDateTime(), later);
    EXPECT_EQ(picker.calendar()->selectedDate(), shown.date());
}

} // namespace
