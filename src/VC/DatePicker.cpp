#include "VC/DatePicker.h"

#include "Views/ViewColors.h"

#include <appkit/DateFormat.h>

#include <QCalendarWidget>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Keeps the children off the rounded corners.
constexpr int inset = 4;
constexpr int spacing = 2;
// Type that reads at a glance: the days and the month, and the time below them.
constexpr int calendarPixelSize = 12;
constexpr int timePixelSize = 13;

QToolButton* navigationButton(const QCalendarWidget* calendar, const char* name) {
    return calendar->findChild<QToolButton*>(QLatin1String(name));
}

} // namespace

DatePicker::DatePicker(QWidget* parent)
    : QWidget(parent), calendar_(new QCalendarWidget(this)), timeEdit_(new QTimeEdit(this)),
      dateValue_(QDateTime::currentDateTime()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    layout->addWidget(calendar_, 1);
    layout->addWidget(timeEdit_);

    // No week numbers; the days stand on the picker's own background.
    QFont days = font();
    days.setPixelSize(calendarPixelSize);
    calendar_->setFont(days);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    QPalette colours = calendar_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::AlternateBase, Qt::transparent);
    colours.setColor(QPalette::Highlight, windowAccentColor());
    calendar_->setPalette(colours);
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
        if (QToolButton* button = navigationButton(calendar_, name)) {
            button->setIcon(QIcon());
            button->setText(text);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    // The month button draws its menu arrow in its bottom right corner, over the end of a name
    // centred in no more room than the name takes: give it the arrow's room on either side of
    // the longest name.
    if (QToolButton* month = navigationButton(calendar_, "qt_calendar_monthbutton")) {
        const QFontMetrics metrics(month->font());
        int longest = 0;
        for (int number = 1; number <= 12; ++number)
            longest =
                std::max(longest, metrics.horizontalAdvance(calendar_->locale().standaloneMonthName(
                                      number, QLocale::LongFormat)));
        const int arrow =
            month->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, month);
        month->setMinimumWidth(longest + 2 * arrow + 2 * inset);
    }

    // Hours and minutes in the locale's short form.
    QFont timeFont = font();
    timeFont.setPixelSize(timePixelSize);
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

QSize DatePicker::sizeHint() const {
    int width = calendar_->minimumSizeHint().width();
    if (auto* navigation =
            calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar")))
        width = std::max(width, navigation->minimumSizeHint().width());
    const int height =
        calendar_->minimumSizeHint().height() + spacing + timeEdit_->sizeHint().height();
    return QSize(width + 2 * inset, height + 2 * inset);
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
