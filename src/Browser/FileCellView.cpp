#include "Browser/FileCellView.h"

#include "Views/DesktopControls.h"
#include "Views/ImageView.h"

#include <appkit/Fonts.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <utility>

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
    // The field starts no editing of its own from the mouse: a double click opens the entry.
    name_->setEditTrigger(TextField::EditTrigger::doubleClick);
    name_->installEventFilter(this);
    renameTimer_.setSingleShot(true);
    connect(&renameTimer_, &QTimer::timeout, this, [this] {
        if (selected_ && !name_->isEditing())
            name_->beginEditing();
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(icon_);
    layout->addWidget(name_, 1);
    layout->addWidget(pin_);
    layout->addWidget(button_);
}

void FileCellView::setSelectedRow(bool selected) {
    // Chosen by the press of a click going on now (not by the keys or in code).
    if (selected && !selected_ && (QApplication::mouseButtons() & Qt::LeftButton))
        justSelected_ = true;
    selected_ = selected;
    if (!selected)
        renameTimer_.stop();
}

bool FileCellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != name_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The table has chosen the row already; only a row chosen before this press is renamed.
        renameArmed_ = selected_ && !std::exchange(justSelected_, false) && !name_->isEditing();
        break;
    case QEvent::MouseButtonRelease:
        justSelected_ = false;
        if (std::exchange(renameArmed_, false))
            renameTimer_.start(QApplication::doubleClickInterval());
        break;
    case QEvent::MouseButtonDblClick:
        renameArmed_ = false;
        renameTimer_.stop();
        return !name_->isEditing(); // the table has opened the entry
    default:
        break;
    }
    return false;
}
