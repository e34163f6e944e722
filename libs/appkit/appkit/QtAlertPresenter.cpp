/*
 * Queues sheet alerts per top-level window and shows them one at a time as window-modal
 * AlertBoxes, or runs one blocking application-modal box. beginSheet appends to the window's queue
 * and calls showNext, which shows the front entry only while nothing is showing. Each answer
 * clears the showing flag, calls the completion and calls showNext again, so the queue drains in
 * order. A window's entry is erased when the window is destroyed.
 */
#include "appkit/QtAlertPresenter.h"

#include "appkit/Logging.h"

#include "appkit/AlertBox.h"

#include <QApplication>

namespace appkit {

void QtAlertPresenter::beginSheet(const Alert& alert, QWidget* window,
                                  std::function<void(int)> completion) {
    if (!window) {
        qCWarning(lcAppkit, "appkit: an alert sheet needs a window; not shown: %s",
                  qPrintable(alert.messageText()));
        return;
    }
    // Queues are keyed by the top-level window, so alerts for two widgets of the same window wait
    // on each other.
    window = window->window();
    auto [found, isNew] = sheets_.try_emplace(window);
    if (isNew)
        connect(window, &QObject::destroyed, this, [this, window] { sheets_.erase(window); });
    found->second.waiting.push_back({alert, std::move(completion)});
    showNext(window);
}

void QtAlertPresenter::showNext(QWidget* window) {
    auto found = sheets_.find(window);
    if (found == sheets_.end() || found->second.showing || found->second.waiting.empty())
        return;
    WindowSheets& sheets = found->second;
    Waiting next = std::move(sheets.waiting.front());
    sheets.waiting.pop_front();
    sheets.showing = true;

    auto* box = new AlertBox(next.alert, window);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &AlertBox::answered, this,
            [this, window, completion = next.completion](int answer) {
                // The flag is cleared before the completion runs, so a sheet that the completion
                // begins for this window is shown at once. The showNext call below then finds it
                // showing and returns.
                sheets_[window].showing = false;
                if (completion)
                    completion(answer);
                showNext(window);
            });
    connect(box, &AlertBox::answered, box, &QObject::deleteLater);
    box->open();
}

int QtAlertPresenter::runModal(const Alert& alert) {
    AlertBox box(alert, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // exec blocks in a nested event loop until the box is answered, and then the answer is read
    // from the box.
    box.exec();
    return box.answer();
}

} // namespace appkit
