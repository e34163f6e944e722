#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace appkit {

enum class AlertStyle { Warning, Informational, Critical };

// The answers of an alert's buttons in the order they were added, whatever order the desktop's
// style lays them out in. An alert without buttons gets one "OK" button answering the first.
inline constexpr int AlertFirstButtonReturn = 1000;
inline constexpr int AlertSecondButtonReturn = 1001;
inline constexpr int AlertThirdButtonReturn = 1002;

// A question, confirmation or error for the user. Copies share one alert, as references do.
// Shown through the installed AlertPresenter, so tests answer it without a real box.
class Alert {
public:
    Alert();

    void setMessageText(const QString& text);
    QString messageText() const;
    void setInformativeText(const QString& text);
    QString informativeText() const;
    void setAlertStyle(AlertStyle style);
    AlertStyle alertStyle() const;

    // Adds a button; the first answers 1000, the second 1001, the third 1002. The first is the
    // default (Return); Escape answers a button titled "Cancel", or the only button.
    void addButton(const QString& title);
    QStringList buttonTitles() const;

    // A widget shown under the texts (fields the user fills in). The alert owns it and keeps it
    // alive until the completion has run.
    void setAccessoryView(QWidget* view);
    QWidget* accessoryView() const;

    // Shows the alert modal to `window` only and returns at once; `completion` gets the answer on
    // the main thread. Alerts begun on a window that shows one already wait their turn.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int)> completion) const;
    // Shows the alert modal to the whole application and returns its answer.
    int runModal() const;

private:
    struct Content;
    std::shared_ptr<Content> content_;
};

} // namespace appkit
