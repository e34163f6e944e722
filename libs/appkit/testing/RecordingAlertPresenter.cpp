/*
 * Records each alert in shown_ and queues sheets with their completions in open_ for answer();
 * modal alerts get the set answer at once.
 */
#include "testing/RecordingAlertPresenter.h"

namespace appkit::testing {

void RecordingAlertPresenter::beginSheet(const Alert& alert, QWidget* window,
                                         std::function<void(int)> completion) {
    shown_.push_back({alert, window});
    open_.push_back({alert, std::move(completion)});
}

int RecordingAlertPresenter::runModal(const Alert& alert) {
    shown_.push_back({alert, nullptr});
    return modalAnswer_;
}

bool RecordingAlertPresenter::answer(int answer) {
    if (open_.empty())
        return false;
    // The sheet is removed before its completion runs, so a completion may begin new sheets that
    // queue behind the rest.
    Open sheet = std::move(open_.front());
    open_.pop_front();
    if (sheet.completion)
        sheet.completion(answer);
    return true;
}

} // namespace appkit::testing
