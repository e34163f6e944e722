#include "VC/DatePicker.h"

#include "Views/ViewColors.h"

#include <appkit/DateFormat.h>

#include <QCalendarWidget>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Keeps the children off the rounded corners.
constexpr int inset = 4;

} // namespace

DatePicker::DatePicker(QWidget* parent)
    : QWidget(parent), calendar_(new QCalendarWidget(this)), timeEdit_(new QTimeEdit(this)),
      dateValue_(QDateTime::currentDateTime()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(2);
    layout->addWidget(calendar_, 1);
    layout->addWidget(timeEdit_);

    // A month 140 points wide needs a small face and no week numbers; the days stand on the
    // picker's own background.
    QFont small = font();
    small.setPixelSize(9);
    calendar_->setFont(small);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    QPalette days = calendar_->palette();
    days.setColor(QPalette::Base, Qt::transparent);
    days.setColor(QPalette::AlternateBase, Qt::transparent);
    days.setColor(QPalette::Highlight, windowAccentColor());
    calendar_->setPalette(days);
    // Seven columns and seven rows (the day names and six weeks) share the small space evenly.
    if (auto* view =
            calendar_->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        view->horizontalHeader()->setMinimumSectionSize(0);
        view->verticalHeader()->setMinimumSectionSize(0);
    }
    // The month arrows as text, in the size of the rest.
    const std::pair<const char*, QString> arrows[] = {
        {"qt_calendar_prevmonth", QStringLiteral("‹")},
        {"qt_calendar_nextmonth", QStringLiteral("›")}};
    for (const auto& [name, text] : arrows) {
        if (auto* button = calendar_->findChild<QToolButton*>(QLatin1String(name))) {
            button->setIcon(QIcon());
            button->setText(text);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }

    // Hours and minutes in the locale's short form.
    QFont timeFont = font();
    timeFont.setPixelSize(11);
    timeEdit_->setFont(timeFont);
    timeEdit_->setDisplayFormat(appkit::shortTimeFormat(QLocale()));
    timeEdit_->setAlignment(Qt::AlignCenter);

    setDateValue(dateValue_);
    connect(calendar_, &QCalendarWidget::clicked, this,
            [this](QDate day) { choose(QDateTime(day, dateValue_.time())); });
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
        if (!showing_ && calendar_->selectedDate() != dateValue_.date())
            choose(QDateTime(calendar_->selectedDate(), dateValue_.time()));
    });
    connect(timeEdit_, &QTimeEdit::timeChanged, this, [this](QTime time) {
        // A time set by hand is to the minute.
        if (!showing_)
            choose(QDateTime(dateValue_.date(), QTime(time.hour(), time.minute())));
    });
}

void DatePicker::setDateValue(const QDateTime& value) {
    dateValue_ = value;
    showing_ = true;
    calendar_->setSelectedDate(value.date());
    timeEdit_->setTime(value.time());
    showing_ = false;
}

void DatePicker::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void DatePicker::choose(const QDateTime& value) {
    dateValue_ = value;
    emit dateChosen(value);
}

void DatePicker::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit mouseExited();
}

void DatePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(background, palette().color(QPalette::Window));
}
