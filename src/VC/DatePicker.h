#pragma once

#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QTimeEdit;

// The deadline picker: a month calendar over a field for the time of day, on a rounded
// background in the palette's window colour. It keeps a whole moment: picking a day keeps the
// time, setting the time keeps the day.
class DatePicker : public QWidget {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    QDateTime dateValue() const { return dateValue_; }
    // Shows the moment; tells no one (dateChosen is the user's).
    void setDateValue(const QDateTime& value);

    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);

    QCalendarWidget* calendar() const { return calendar_; }
    QTimeEdit* timeEdit() const { return timeEdit_; }

    // Room for every part drawn whole: the days, the longest month name with its menu arrow
    // beside it, the year, the arrows, hours and minutes.
    QSize sizeHint() const override;

signals:
    // The user picked a day or set the time: the moment the picker now holds.
    void dateChosen(const QDateTime& value);
    // The pointer left the picker.
    void mouseExited();

protected:
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QDateTime& value);

    QCalendarWidget* calendar_;
    QTimeEdit* timeEdit_;
    QDateTime dateValue_;
    qreal cornerRadius_ = 0;
    bool showing_ = false;
};
