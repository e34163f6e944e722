#pragma once

#include <functional>

class QWidget;

namespace appkit {

class Alert;

// Puts alerts in front of the user. The Qt implementation shows real boxes; tests install a
// recording presenter and answer the alerts themselves.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Shows `alert` modal to `window` and returns at once; `completion` runs with the answer.
    virtual void beginSheet(const Alert& alert, QWidget* window,
                            std::function<void(int)> completion) = 0;
    // Shows `alert` modal to the application and returns its answer.
    virtual int runModal(const Alert& alert) = 0;

    static AlertPresenter& shared();
    // Installs `presenter` for the whole process (nullptr: the Qt one); returns the one before.
    static AlertPresenter* setShared(AlertPresenter* presenter);
};

} // namespace appkit
