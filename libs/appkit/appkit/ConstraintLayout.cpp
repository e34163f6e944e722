/*
 * Gives each view at most one ConstraintLayout, found through a global registry keyed by widget.
 * Fixed-size constraints resize the view itself. The others place the first items of the
 * constraints, each after the views it is placed against, by solving each axis from its collected
 * targets. A layout naming another view becomes that view's dependent, so the view's resizes and
 * moves, seen by its event filter, relayout it. inLayout_ and a global depth limit end the
 * relayouts that cycles would otherwise repeat.
 */
#include "appkit/ConstraintLayout.h"

#include <QEvent>
#include <QHash>

#include <cmath>
#include <optional>

namespace appkit {

namespace {

// An entry is removed when its layout is destroyed. The layout is a QObject child of its view and
// goes with it.
QHash<const QWidget*, ConstraintLayout*>& registry() {
    static QHash<const QWidget*, ConstraintLayout*> layouts;
    return layouts;
}

// QRectF edges are x + width and y + height. For example, a rect at x 10 and 50 wide gives right
// 60 and centerX 35.
qreal valueOf(const QRectF& rect, LayoutAttribute attribute) {
    switch (attribute) {
    case LayoutAttribute::left:
        return rect.left();
    case LayoutAttribute::right:
        return rect.right();
    case LayoutAttribute::top:
        return rect.top();
    case LayoutAttribute::bottom:
        return rect.bottom();
    case LayoutAttribute::width:
        return rect.width();
    case LayoutAttribute::height:
        return rect.height();
    case LayoutAttribute::centerX:
        return rect.center().x();
    case LayoutAttribute::centerY:
        return rect.center().y();
    }
    return 0;
}

// Top-left corner of `widget` in the coordinates of its ancestor `root`; nullopt when `root` is
// not an ancestor.
std::optional<QPointF> originIn(const QWidget* widget, const QWidget* root) {
    // Sums pos() up the parent chain. Reaching a window before root means root is not an ancestor
    // in that window, so the result is nullopt.
    QPointF origin(0, 0);
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == root)
            return origin;
        if (w->isWindow())
            break;
        origin += w->pos();
    }
    return std::nullopt;
}

// Nested relayouts end here at the latest, whatever cycle the constraints describe.
constexpr int maxLayoutDepth = 32;
// Shared by all layouts, so a chain of dependents relayouting one another is cut after
// maxLayoutDepth nested passes.
int layoutDepth = 0;

// One axis of a view: where it starts and how long it is.
struct Span {
    qreal start;
    qreal length;
};

// Solves one axis from the targets the constraints give (nullopt when absent).
Span solveAxis(Span current, std::optional<qreal> fixedLength, std::optional<qreal> lengthTarget,
               std::optional<qreal> start, std::optional<qreal> end, std::optional<qreal> center) {
    // A fixed size beats a length constraint, which beats the current length.
    qreal length = fixedLength ? *fixedLength : (lengthTarget ? *lengthTarget : current.length);
    // Two edges with no length stretch the span, clamped at zero: start 10 and end 60 give length
    // 50. Otherwise start, then end, then centre sets the position: end 60 or centre 50 with
    // length 20 both give start 40.
    if (start && end && !fixedLength && !lengthTarget)
        return {*start, std::max<qreal>(0, *end - *start)};
    if (start)
        return {*start, length};
    if (end)
        return {*end - length, length};
    if (center)
        return {*center - length / 2, length};
    return {current.start, length};
}

} // namespace

ConstraintLayout::ConstraintLayout(QWidget* view) : QObject(view), view_(view) {
    // The QObject parent makes the view delete this layout. The filter lets the view's resizes and
    // moves trigger relayouts.
    registry().insert(view, this);
    view->installEventFilter(this);
}

ConstraintLayout::~ConstraintLayout() {
    registry().remove(view_);
}

ConstraintLayout* ConstraintLayout::of(QWidget* view, bool create) {
    if (!view)
        return nullptr;
    if (auto* layout = registry().value(view))
        return layout;
    return create ? new ConstraintLayout(view) : nullptr;
}

LayoutConstraint* ConstraintLayout::add(QWidget* firstItem, LayoutAttribute firstAttribute,
                                        QWidget* secondItem, LayoutAttribute secondAttribute,
                                        qreal constant) {
    constraints_.push_back(std::unique_ptr<LayoutConstraint>(new LayoutConstraint(
        firstItem, firstAttribute, secondItem, secondAttribute, constant, view_)));
    LayoutConstraint* constraint = constraints_.back().get();
    // Fixed-size constraints change only this view's size, so only the others make this layout a
    // dependent of the items they name.
    if (!constraint->isFixedSize()) {
        addDependent(firstItem);
        addDependent(secondItem);
    }
    constraintChanged(constraint);
    return constraint;
}

void ConstraintLayout::addDependent(QWidget* item) {
    // The view itself is skipped, since its own filter already relayouts this layout on resize.
    if (!item || item == view_)
        return;
    // This may create an empty layout on the item just to hold its dependents and watch its
    // events. Duplicates are not added.
    ConstraintLayout* itemLayout = of(item, true);
    for (const auto& dependent : std::as_const(itemLayout->dependents_)) {
        if (dependent == this)
            return;
    }
    itemLayout->dependents_.append(this);
}

void ConstraintLayout::constraintChanged(LayoutConstraint* constraint) {
    // A fixed size resizes the view and then relayouts the layouts placing views against it. Any
    // other constraint places items of the subtree.
    if (constraint->isFixedSize()) {
        applyFixedSize();
        relayoutDependents();
    } else {
        layoutSubtree();
    }
}

void ConstraintLayout::applyFixedSize() {
    QSize size = view_->size();
    for (const auto& constraint : constraints_) {
        if (!constraint->isFixedSize())
            continue;
        // Negative constants clamp to 0 and fractions round to the nearest pixel, e.g. 99.5 gives
        // 100. Of several width constraints, the last one counts.
        const int value = static_cast<int>(std::lround(std::max<qreal>(0, constraint->constant())));
        if (constraint->firstAttribute() == LayoutAttribute::width)
            size.setWidth(value);
        else
            size.setHeight(value);
    }
    if (size != view_->size())
        view_->resize(size);
}

void ConstraintLayout::relayoutDependents() {
    for (const auto& dependent : std::as_const(dependents_)) {
        // QPointer turns a destroyed dependent into null. Layouts already in a pass are skipped.
        if (dependent && !dependent->inLayout_)
            dependent->layoutSubtree();
    }
}

void ConstraintLayout::layoutSubtree() {
    // Re-entry through this view's own resize, or through a cycle of dependents, returns at once.
    if (inLayout_ || layoutDepth >= maxLayoutDepth)
        return;
    inLayout_ = true;
    ++layoutDepth;
    // placed holds the items done in this pass. visiting holds those on the current path, so a
    // cycle between items ends instead of recursing.
    QList<QWidget*> placed;
    QList<QWidget*> visiting;
    for (const auto& constraint : constraints_) {
        QWidget* item = constraint->firstItem();
        if (item && !constraint->isFixedSize())
            place(item, placed, visiting);
    }
    --layoutDepth;
    inLayout_ = false;
}

QRectF ConstraintLayout::rectInParentOf(const QWidget* target, const QWidget* item) const {
    const QWidget* parent = item->parentWidget();
    // Rects are in the item's parent's coordinates, as setGeometry uses them. The parent itself
    // therefore starts at the origin.
    if (target == parent || !parent)
        return QRectF(QPointF(0, 0), QSizeF(target->size()));
    // Both origins are taken in view_ and subtracted: a target at (20,30) and a parent at (5,10)
    // give a rect at (15,20).
    const auto targetOrigin =
        target == view_ ? std::optional<QPointF>(QPointF(0, 0)) : originIn(target, view_);
    const auto parentOrigin = originIn(parent, view_);
    if (targetOrigin && parentOrigin)
        return QRectF(*targetOrigin - *parentOrigin, QSizeF(target->size()));
    // Outside this view's subtree: go through the screen.
    return QRectF(parent->mapFromGlobal(target->mapToGlobal(QPoint(0, 0))), QSizeF(target->size()));
}

void ConstraintLayout::place(QWidget* item, QList<QWidget*>& placed, QList<QWidget*>& visiting) {
    // A view reached again on its own path keeps its current geometry, so mutually dependent
    // constraints still finish.
    if (placed.contains(item) || visiting.contains(item))
        return;
    visiting.append(item);

    // Views this one is placed against go first.
    for (const auto& constraint : constraints_) {
        QWidget* second = constraint->secondItem();
        // view_ is never placed by its own layout.
        if (constraint->firstItem() == item && second && second != view_)
            place(second, placed, visiting);
    }

    std::optional<qreal> fixedWidth;
    std::optional<qreal> fixedHeight;
    // The item's own fixed width and height come from its layout, when it has one.
    if (ConstraintLayout* own = of(item, false)) {
        for (const auto& constraint : own->constraints_) {
            if (!constraint->isFixedSize())
                continue;
            if (constraint->firstAttribute() == LayoutAttribute::width)
                fixedWidth = constraint->constant();
            else
                fixedHeight = constraint->constant();
        }
    }

    std::optional<qreal> left, right, centerX, width, top, bottom, centerY, height;
    bool constrained = false;
    for (const auto& constraint : constraints_) {
        if (constraint->firstItem() != item || constraint->isFixedSize())
            continue;
        std::optional<qreal> target;
        // The target is the second item's attribute plus the constant, or the constant alone. For
        // example, left against a sibling's right at 60 with constant 8 gives 68.
        if (QWidget* second = constraint->secondItem())
            target = valueOf(rectInParentOf(second, item), constraint->secondAttribute()) +
                     constraint->constant();
        else
            target = constraint->constant();
        constrained = true;
        switch (constraint->firstAttribute()) {
        case LayoutAttribute::left:
            // Of several constraints on one attribute, the first one added counts.
            left = left ? left : target;
            break;
        case LayoutAttribute::right:
            right = right ? right : target;
            break;
        case LayoutAttribute::centerX:
            centerX = centerX ? centerX : target;
            break;
        case LayoutAttribute::width:
            width = width ? width : target;
            break;
        case LayoutAttribute::top:
            top = top ? top : target;
            break;
        case LayoutAttribute::bottom:
            bottom = bottom ? bottom : target;
            break;
        case LayoutAttribute::centerY:
            centerY = centerY ? centerY : target;
            break;
        case LayoutAttribute::height:
            height = height ? height : target;
            break;
        }
    }

    // Items reached only as second items, with no constraint of their own here, keep their
    // geometry.
    if (constrained) {
        const QRect current = item->geometry();
        const Span x = solveAxis({qreal(current.x()), qreal(current.width())}, fixedWidth, width,
                                 left, right, centerX);
        const Span y = solveAxis({qreal(current.y()), qreal(current.height())}, fixedHeight, height,
                                 top, bottom, centerY);
        // Start and length round separately: 10.5 and 20.5 give 11 and 21.
        const QRect frame(
            static_cast<int>(std::lround(x.start)), static_cast<int>(std::lround(y.start)),
            static_cast<int>(std::lround(x.length)), static_cast<int>(std::lround(y.length)));
        if (frame != current)
            item->setGeometry(frame);
    }

    visiting.removeOne(item);
    placed.append(item);
}

bool ConstraintLayout::eventFilter(QObject* watched, QEvent* event) {
    // A move leaves the subtree's positions as they are, so only dependents relayout. The event is
    // never consumed.
    if (watched == view_) {
        if (event->type() == QEvent::Resize) {
            layoutSubtree();
            relayoutDependents();
        } else if (event->type() == QEvent::Move) {
            relayoutDependents();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace appkit
