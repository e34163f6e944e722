#pragma once

#include <QWidget>

#include <memory>

class ImageView;
namespace appkit {
class LayoutConstraint;
class TextField;
} // namespace appkit
using appkit::LayoutConstraint;
using appkit::TextField;

// An early task cell whose height constraint grows by animation; kept with the program and
// shown by nothing. Its label and icon are made but never added to it.
class ExTaskCellView : public QWidget {
    Q_OBJECT
public:
    explicit ExTaskCellView(QWidget* parent = nullptr);
    ~ExTaskCellView() override;

    qreal height = 50;
    const std::unique_ptr<TextField> label;
    const std::unique_ptr<ImageView> icon;
    // Constrains no view of the cell.
    LayoutConstraint* const heightConstraint;

    // Animates the height constraint's constant to 200 over 10 s.
    void btnIsClickedWithSender(QObject* sender);

private:
    std::unique_ptr<QWidget> constraintHolder_;
};
