#pragma once

#include "Views/DesktopControls.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

// A button of the window built in code: an integer tag that tells it apart, and an optional
// background colour. Without a background colour it draws nothing of its own (its subviews
// still show).
class TaggedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TaggedButton(QWidget* parent = nullptr);

    qint64 tag() const { return tag_; }
    void setTag(qint64 tag) { tag_ = tag; }

    const std::optional<QColor>& bgColor() const { return bgColor_; }
    void setBgColor(const std::optional<QColor>& color);

    // The layer look the button draws with its background colour.
    virtual LayerStyle layerStyle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    // Makes `label` (a subview) the button's centred, read-only title, as wide as the button is
    // now and `height` high.
    void placeTitleLabel(TextField* label, const QString& title, const QFont& font,
                         const QColor& color, qreal height);

private:
    qint64 tag_ = 0;
    std::optional<QColor> bgColor_;
};
