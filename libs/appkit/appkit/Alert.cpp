/*
 * Keeps an alert's texts, style, button titles and accessory view in one Content behind a
 * shared_ptr, so every copy of an Alert reads and writes the same state. Showing the alert hands
 * it, with the window and completion, to the process's shared AlertPresenter.
 */
#include "appkit/Alert.h"

#include "appkit/AlertPresenter.h"

#include <QPointer>
#include <QWidget>

namespace appkit {

struct Alert::Content {
    // The accessory view is destroyed with the last Alert sharing this content. A widget deleted
    // elsewhere has already nulled the QPointer, so it is not deleted again.
    ~Content() { delete accessoryView.data(); }

    QString messageText;
    QString informativeText;
    AlertStyle style = AlertStyle::Warning;
    QStringList buttonTitles;
    QPointer<QWidget> accessoryView;
};

Alert::Alert() : content_(std::make_shared<Content>()) {}

void Alert::setMessageText(const QString& text) {
    content_->messageText = text;
}

QString Alert::messageText() const {
    return content_->messageText;
}

void Alert::setInformativeText(const QString& text) {
    content_->informativeText = text;
}

QString Alert::informativeText() const {
    return content_->informativeText;
}

void Alert::setAlertStyle(AlertStyle style) {
    content_->style = style;
}

AlertStyle Alert::alertStyle() const {
    return content_->style;
}

void Alert::addButton(const QString& title) {
    content_->buttonTitles.append(title);
}

QStringList Alert::buttonTitles() const {
    return content_->buttonTitles;
}

void Alert::setAccessoryView(QWidget* view) {
    // Replacing the view deletes the old one. Setting the same pointer again keeps it alive.
    if (content_->accessoryView != view)
        delete content_->accessoryView.data();
    content_->accessoryView = view;
}

QWidget* Alert::accessoryView() const {
    return content_->accessoryView;
}

void Alert::beginSheetModalForWindow(QWidget* window, std::function<void(int)> completion) const {
    AlertPresenter::shared().beginSheet(*this, window, std::move(completion));
}

int Alert::runModal() const {
    return AlertPresenter::shared().runModal(*this);
}

} // namespace appkit
