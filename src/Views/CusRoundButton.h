#pragma once

#include "Views/DelegateButton.h"

class ImageView;

// A round icon button: a circle of its background colour (for a square button) with an icon
// centred on it. Reports clicks through its delegate.
class CusRoundButton : public DelegateButton {
    Q_OBJECT
public:
    explicit CusRoundButton(QWidget* parent = nullptr);

    // The icon; setIcon replaces it, later icon changes set its image directly.
    ImageView* iconView() const { return iconView_; }

    // Shows the named image at `size` × `size`, centred. Called once, after the button is sized.
    void setIcon(const QString& imageName, qreal size);

    LayerStyle layerStyle() const override;

private:
    ImageView* iconView_;
};
