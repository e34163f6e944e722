#pragma once

#include "appkit/Alert.h"

#include <QDialog>

namespace appkit {

// The box that shows an Alert: the application's icon (a warning sign for a critical alert), the
// message in bold, the informative text, the accessory view and the buttons. Each button is named
// after its answer (buttonObjectName), so tests find it whatever order the style lays the buttons
// out in.
class AlertBox : public QDialog {
    Q_OBJECT

public:
    AlertBox(const Alert& alert, QWidget* parent);
    ~AlertBox() override;

    static QString buttonObjectName(int answer);

    // The answer given, -1 before.
    int answer() const { return answer_; }

signals:
    void answered(int answer);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(int answer);

    Alert alert_;
    int cancelAnswer_ = -1; // Escape and closing the box answer this; -1: they do nothing
    int answer_ = -1;
};

} // namespace appkit
