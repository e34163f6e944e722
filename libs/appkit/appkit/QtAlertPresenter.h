#pragma once

#include "appkit/Alert.h"
#include "appkit/AlertPresenter.h"

#include <QObject>

#include <deque>
#include <map>

namespace appkit {

// Shows alerts as AlertBox dialogs: sheets modal to their window, one at a time per window (the
// next waits until the shown one is answered), and application-modal boxes.
class QtAlertPresenter : public QObject, public AlertPresenter {
    Q_OBJECT

public:
    void beginSheet(const Alert& alert, QWidget* window,
                    std::function<void(int)> completion) override;
    int runModal(const Alert& alert) override;

private:
    struct Waiting {
        Alert alert;
        std::function<void(int)> completion;
    };
    struct WindowSheets {
        std::deque<Waiting> waiting;
        bool showing = false;
    };

    void showNext(QWidget* window);

    std::map<QWidget*, WindowSheets> sheets_;
};

} // namespace appkit
