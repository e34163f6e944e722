#include "VC/DatePicker.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

DatePicker::DatePicker(QWidget* parent)
    : QWidget(parent), calendar_(new QCalendarWidget(this)),
      dateValue_(QDateTime::currentDateTime()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(calendar_);
    // A 140-point-wide month needs a small face and no week numbers.
    QFont small = font();
    small.setPixelSize(9);
    calendar_->setFont(small);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar_->setSelectedDate(dateValue_.date());
    connect(calendar_, &QCalendarWidget::clicked, this,
            [this](QDate day) { dateValue_ = QDateTime(day, dateValue_.time()); });
}

void DatePicker::setDateValue(const QDateTime& value) {
    dateValue_ = value;
    calendar_->setSelectedDate(value.date());
}

void DatePicker::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit mouseExited();
}
