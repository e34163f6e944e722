#pragma once

#include "Views/MainTaskVCDelegate.h"
#include "Views/TaggedButton.h"

// A button that reports its click to the main view controller rather than through a signal: on
// release of the left mouse button, wherever the pointer then is, it calls headerButtonClicked
// with its tag. While pressed it is drawn at opacity 0.7. It tracks nothing and takes no
// keyboard focus. Without a delegate a click only changes the opacity.
class DelegateButton : public TaggedButton {
    Q_OBJECT
public:
    explicit DelegateButton(QWidget* parent = nullptr);

    // Not owned; the controller outlives its buttons.
    MainTaskVCDelegate* delegate() const { return delegate_; }
    void setDelegate(MainTaskVCDelegate* delegate) { delegate_ = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    virtual void willPress() {}
    virtual void willRelease() {}

private:
    MainTaskVCDelegate* delegate_ = nullptr;
};
