#pragma once

#include <QWidget>

// A view controller shown as a window-modal sheet on a window. Its view is built on first
// showing (viewDidLoad), so a presenter sets what the view needs before presenting it.
class SheetController : public QWidget {
    Q_OBJECT
public:
    explicit SheetController(QWidget* window);

    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }

    // Shows the sheet on the window given at construction, modal to that window only.
    void presentAsSheet();
    // Closes the sheet; the controller stays until its window or its presenter deletes it.
    void dismissController();
    bool isPresented() const { return isVisible(); }

protected:
    virtual void viewDidLoad() = 0;
    void showEvent(QShowEvent* event) override;

private:
    bool viewLoaded_ = false;
};
