/*
 * Builds a white sheet whose title label comes from the Designer form. The code styles the label
 * and adds a round close button, 28 by 28, pinned 15 points in from the top right corner. The
 * button is given the delegate and its tag when the view loads, so a delegate set afterwards does
 * not reach it.
 */
#include "VC/BlankDesignDataSelectionVC.h"

#include "Views/CusRoundButton.h"
#include "Views/LayoutHelpers.h"
#include "Views/MainTaskVCDelegate.h"
#include "ui_blank_selection.h"

#include <appkit/Fonts.h>
#include <appkit/Localization.h>

#include <QLabel>

BlankDesignDataSelectionVC::BlankDesignDataSelectionVC(QWidget* window) : SheetController(window) {}

BlankDesignDataSelectionVC::~BlankDesignDataSelectionVC() = default;

void BlankDesignDataSelectionVC::viewDidLoad() {
    ui_ = std::make_unique<Ui::BlankDesignDataSelectionVC>();
    ui_->setupUi(this);
    // titleTextField is a QPointer, so it becomes null if the form's label is destroyed.
    titleTextField = ui_->titleTextField;

    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    titleTextField->setFont(appkit::font(QStringLiteral("Helvetica"), 15));
    QPalette text = titleTextField->palette();
    text.setColor(QPalette::WindowText, darkTextColor());
    titleTextField->setPalette(text);
    titleTextField->setText(appkit::localized("SelectBlankFile"));

    // Parented to the sheet, which deletes it; closeButton_ only points at it.
    closeButton_ = new CusRoundButton(this);
    closeButton_->setBgColor(QColor(Qt::transparent));
    closeButton_->setDelegate(delegate);
    closeButton_->setTag(static_cast<qint64>(PanelButtonId::closeBlankSelection));
    sizeConstraints(closeButton_, ViewKind::button, 28, 28);
    closeButton_->setIcon(QStringLiteral("close_black"), 28);
    closeButton_->show();
    addEdgeConstraint(closeButton_, this, this, LayoutAttribute::right, LayoutAttribute::right,
                      -15);
    addEdgeConstraint(closeButton_, this, this, LayoutAttribute::top, LayoutAttribute::top, 15);
}

void BlankDesignDataSelectionVC::closeIsClicked() {
    // Closing dismisses the sheet itself.
    dismissController();
}
