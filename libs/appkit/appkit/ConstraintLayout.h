#pragma once

#include "appkit/LayoutConstraint.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <vector>

namespace appkit {

// The constraints added to one view, and the small solver that applies them. A view's fixed
// width and height are applied to the view itself; its edge constraints place the views of its
// subtree, each by its own size and one edge or centre per axis (two opposite edges stretch a
// view that has no fixed size). The solver runs when a constraint is added or changed and when a
// view involved is resized or moved, so views made in code get their geometry without a QLayout.
class ConstraintLayout : public QObject {
    Q_OBJECT
public:
    // The layout of `view`, made on first use when `create` is true.
    static ConstraintLayout* of(QWidget* view, bool create);

    LayoutConstraint* add(QWidget* firstItem, LayoutAttribute firstAttribute, QWidget* secondItem,
                          LayoutAttribute secondAttribute, qreal constant);
    void constraintChanged(LayoutConstraint* constraint);

    const std::vector<std::unique_ptr<LayoutConstraint>>& constraints() const {
        return constraints_;
    }

    ~ConstraintLayout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ConstraintLayout(QWidget* view);

    void applyFixedSize();
    void layoutSubtree();
    void place(QWidget* item, QList<QWidget*>& placed, QList<QWidget*>& visiting);
    void relayoutDependents();
    void addDependent(QWidget* item);
    QRectF rectInParentOf(const QWidget* target, const QWidget* item) const;

    QWidget* view_;
    std::vector<std::unique_ptr<LayoutConstraint>> constraints_;
    // Layouts whose constraints involve this view, told when it is resized or moved.
    QList<QPointer<ConstraintLayout>> dependents_;
    bool inLayout_ = false;
};

} // namespace appkit
