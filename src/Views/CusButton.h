#pragma once

#include "Views/DelegateButton.h"
#include "Views/DesktopControls.h"

// A rounded rectangle with a centred white title. Reports clicks through its delegate.
class CusButton : public DelegateButton {
    Q_OBJECT
public:
    explicit CusButton(QWidget* parent = nullptr);

    const std::optional<QColor>& borderColor() const { return borderColor_; }
    void setBorderColor(const std::optional<QColor>& color);

    TextField* label() const { return label_; }

    // Gives the button its title; called once, after the button is sized.
    void setupButtonLabel(const QString& title);

    LayerStyle layerStyle() const override;

protected:
    void willPress() override;
    void willRelease() override;

private:
    std::optional<QColor> borderColor_;
    TextField* label_;
};
