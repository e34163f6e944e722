#include "Browser/FileCellView.h"

#include "Views/ImageView.h"
#include "Views/TextField.h"

#include <appkit/Fonts.h>

#include <QHBoxLayout>
#include <QPushButton>

FileCellView::FileCellView(QWidget* parent)
    : QWidget(parent), icon_(new ImageView(this)), name_(new TextField(this)),
      pin_(new ImageView(this)), button_(new QPushButton(this)) {
    setObjectName(identifier());
    icon_->setProperty("tag", 1);
    pin_->setProperty("tag", 2);
    button_->setProperty("tag", 3);
    icon_->setFixedSize(24, 24);
    pin_->setFixedSize(16, 16);
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(appkit::font(QStringLiteral("Helvetica-Bold"), 13));
    // The button's title colour of every row.
    button_->setStyleSheet(QStringLiteral("QPushButton { color: rgba(77, 150, 173, 255); "
                                          "border: none; padding: 0 4px; }"));
    name_->setEditTrigger(TextField::EditTrigger::click);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(icon_);
    layout->addWidget(name_, 1);
    layout->addWidget(pin_);
    layout->addWidget(button_);
}
