#pragma once

#include <QDateTime>
#include <QWidget>

class QCalendarWidget;

// The deadline picker: a small month calendar that keeps a whole moment. Picking a day changes
// the date and keeps the time of day of the moment last set.
class DatePicker : public QWidget {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    QDateTime dateValue() const { return dateValue_; }
    void setDateValue(const QDateTime& value);

    QCalendarWidget* calendar() const { return calendar_; }

signals:
    // The pointer left the picker after the user worked with it.
    void mouseExited();

protected:
    void leaveEvent(QEvent* event) override;

private:
    QCalendarWidget* calendar_;
    QDateTime dateValue_;
};
