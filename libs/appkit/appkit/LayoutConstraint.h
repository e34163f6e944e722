#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace appkit {

class ConstraintLayout;

// The edges, centres and sizes a constraint can relate.
enum class LayoutAttribute { left, right, top, bottom, width, height, centerX, centerY };

// One equality between two views: firstItem.firstAttribute = secondItem.secondAttribute + constant,
// or firstItem.firstAttribute = constant when there is no second item (a fixed width or height).
// A constraint belongs to the view it was added to and lives as long as that view; it takes
// effect at once and again whenever a view it involves is resized or moved.
class LayoutConstraint {
public:
    QWidget* firstItem() const { return firstItem_; }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    QWidget* secondItem() const { return secondItem_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    // The view the constraint was added to.
    QWidget* owner() const { return owner_; }

    qreal constant() const { return constant_; }
    // Moves or resizes the views concerned right away.
    void setConstant(qreal constant);

    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }

    bool isFixedSize() const;

private:
    friend class ConstraintLayout;
    LayoutConstraint(QWidget* firstItem, LayoutAttribute firstAttribute, QWidget* secondItem,
                     LayoutAttribute secondAttribute, qreal constant, QWidget* owner);

    QPointer<QWidget> firstItem_;
    LayoutAttribute firstAttribute_;
    QPointer<QWidget> secondItem_;
    LayoutAttribute secondAttribute_;
    qreal constant_;
    QPointer<QWidget> owner_;
    QString identifier_;
};

} // namespace appkit
