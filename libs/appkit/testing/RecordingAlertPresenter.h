#pragma once

#include "appkit/Alert.h"
#include "appkit/AlertPresenter.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <vector>

namespace appkit::testing {

// Keeps the alerts shown instead of showing them; a test answers the open sheets in the order
// they were begun, as the user would.
class RecordingAlertPresenter : public AlertPresenter {
public:
    struct Shown {
        Alert alert;
        QPointer<QWidget> window; // null for an application-modal alert
    };

    void beginSheet(const Alert& alert, QWidget* window,
                    std::function<void(int)> completion) override;
    int runModal(const Alert& alert) override;

    // Every alert shown so far, oldest first.
    const std::vector<Shown>& shown() const { return shown_; }
    const Alert& lastAlert() const { return shown_.back().alert; }
    int openSheets() const { return static_cast<int>(open_.size()); }
    // The oldest open sheet; only while openSheets() > 0.
    const Alert& openSheet() const { return open_.front().alert; }

    // Answers the oldest open sheet with `answer` (1000, 1001, ...) and runs its completion.
    // False when no sheet is open.
    bool answer(int answer);
    // What the next application-modal alerts answer.
    void setModalAnswer(int answer) { modalAnswer_ = answer; }

private:
    struct Open {
        Alert alert;
        std::function<void(int)> completion;
    };

    std::vector<Shown> shown_;
    std::deque<Open> open_;
    int modalAnswer_ = AlertFirstButtonReturn;
};

} // namespace appkit::testing
