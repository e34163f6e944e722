#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class MyWindowController;
}

// The main window. Closing it hides the application instead, so the window and everything it
// shows stay as they are for the whole run.
class MyWindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit MyWindowController(QWidget* parent = nullptr);
    ~MyWindowController() override;

    Ui::MyWindowController& ui() { return *ui_; }

    // Brings the same window back, as activating the application does.
    void showWindow();

    // Hides every window of the application.
    static void hideApplication();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::MyWindowController> ui_;
};
