#include "appkit/LayerView.h"

#include "appkit/LayerOpacity.h"

#include <QCache>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace appkit {

namespace {

// A blur of the given radius is approximated by this many rings around the body.
int shadowRings(const LayerShadow& shadow) {
    return std::max(1, static_cast<int>(std::ceil(shadow.radius)));
}

// How far a shadow reaches beyond its body: its rings and the half pixel their strokes spill.
int shadowMargin(const LayerShadow& shadow) {
    return shadowRings(shadow) + 1;
}

// Paints the shadows of a superview's shadowed subviews after the superview's own painting, so
// that a superview with a fill does not cover them. One per superview.
class ShadowHost : public QObject {
public:
    static ShadowHost* of(QWidget* superview) {
        // Found by name: the class has no meta-object of its own to be found by.
        if (auto* host = superview->findChild<QObject*>(hostName(), Qt::FindDirectChildrenOnly))
            return static_cast<ShadowHost*>(host);
        return new ShadowHost(superview);
    }

    void add(LayerView* view) {
        if (!views_.contains(view))
            views_.append(view);
    }
    void remove(LayerView* view) { views_.removeAll(view); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Paint || painting_)
            return false;
        views_.removeAll(nullptr);
        if (views_.isEmpty())
            return false;
        painting_ = true;
        watched->event(event);
        painting_ = false;
        QPainter painter(static_cast<QWidget*>(watched));
        for (const auto& view : std::as_const(views_))
            view->paintShadow(painter);
        return true;
    }

private:
    explicit ShadowHost(QWidget* superview) : QObject(superview) {
        setObjectName(hostName());
        superview->installEventFilter(this);
    }
    static QString hostName() { return QStringLiteral("corvShadowHost"); }

    QList<QPointer<LayerView>> views_;
    bool painting_ = false;
};

} // namespace

LayerView::LayerView(QWidget* parent) : QWidget(parent) {}

void LayerView::setLayerStyle(const LayerStyle& style) {
    if (style_ == style)
        return;
    style_ = style;
    update();
}

void LayerView::setLayerBackgroundColor(const std::optional<QColor>& color) {
    LayerStyle style = style_;
    style.backgroundColor = color;
    setLayerStyle(style);
}

void LayerView::setLayerBorder(const std::optional<QColor>& color, qreal width) {
    LayerStyle style = style_;
    style.borderColor = color;
    style.borderWidth = width;
    setLayerStyle(style);
}

void LayerView::setCornerRadius(qreal radius) {
    LayerStyle style = style_;
    style.cornerRadius = radius;
    setLayerStyle(style);
}

void LayerView::setShadow(const std::optional<LayerShadow>& shadow) {
    if (shadow_ == shadow)
        return;
    updateShadowArea();
    shadow_ = shadow;
    watchSuperview();
    updateShadowArea();
}

void LayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style_.paint(painter, QRectF(rect()));
}

bool LayerView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        watchSuperview();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (shadow_ && parentWidget())
            parentWidget()->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LayerView::watchSuperview() {
    QWidget* superview = shadow_ ? parentWidget() : nullptr;
    if (watchedSuperview_ == superview)
        return;
    if (watchedSuperview_)
        ShadowHost::of(watchedSuperview_)->remove(this);
    watchedSuperview_ = superview;
    if (superview)
        ShadowHost::of(superview)->add(this);
}

void LayerView::updateShadowArea() {
    if (!shadow_ || !parentWidget())
        return;
    const int spread = shadowMargin(*shadow_);
    const QRect area = geometry().translated(shadow_->offset.toPoint());
    parentWidget()->update(area.adjusted(-spread, -spread, spread, spread));
}

namespace {

// The rings of a shadow around a body of `size`, drawn once per look and kept: rows of a long
// list share a few sizes, and stroking every ring of every row on each repaint is costly.
QImage shadowImage(const QSize& size, const LayerShadow& shadow, qreal cornerRadius, qreal dpr) {
    static QCache<QString, QImage> cache(8 * 1024 * 1024); // cost in bytes
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(shadow.radius)
                            .arg(cornerRadius)
                            .arg(shadow.color.rgba())
                            .arg(dpr);
    if (const QImage* cached = cache.object(key))
        return *cached;
    // Rings whose alpha falls off outwards.
    const int rings = shadowRings(shadow);
    const int margin = shadowMargin(shadow);
    QImage image(
        QSizeF((size.width() + 2 * margin) * dpr, (size.height() + 2 * margin) * dpr).toSize(),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF body(margin, margin, size.width(), size.height());
    for (int ring = 0; ring < rings; ++ring) {
        const qreal grow = ring + 0.5;
        const qreal falloff = 1.0 - qreal(ring) / rings;
        QColor color = shadow.color;
        color.setAlphaF(static_cast<float>(shadow.color.alphaF() * falloff * falloff));
        painter.setPen(QPen(color, 1));
        const qreal radius = cornerRadius + grow;
        painter.drawRoundedRect(body.adjusted(-grow, -grow, grow, grow), radius, radius);
    }
    painter.end();
    const qsizetype bytes = image.sizeInBytes();
    cache.insert(key, new QImage(image), static_cast<int>(std::min<qsizetype>(bytes, INT_MAX)));
    return image;
}

} // namespace

void LayerView::paintShadow(QPainter& painter) const {
    if (!shadow_ || isHidden() || shadow_->radius <= 0 || shadow_->color.alpha() == 0)
        return;
    const qreal opacity = layerOpacity(this);
    if (opacity <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = shadowImage(size(), *shadow_, style_.cornerRadius, dpr);
    const int margin = shadowMargin(*shadow_);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(QPointF(geometry().topLeft()) + shadow_->offset - QPointF(margin, margin),
                      image);
    painter.restore();
}

} // namespace appkit
