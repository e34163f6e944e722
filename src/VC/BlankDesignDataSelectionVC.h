#pragma once

#include "VC/SheetController.h"

#include <QPointer>

#include <memory>

class CusRoundButton;
class MainTaskVCDelegate;
class QLabel;

namespace Ui {
class BlankDesignDataSelectionVC;
}

// A white sheet with a title and a round close button, which reports panel button 12 to the
// delegate. The presenter sets the delegate before presenting it: the button takes it when the
// view loads.
class BlankDesignDataSelectionVC : public SheetController {
    Q_OBJECT
public:
    explicit BlankDesignDataSelectionVC(QWidget* window);
    ~BlankDesignDataSelectionVC() override;

    // Not owned.
    MainTaskVCDelegate* delegate = nullptr;
    QPointer<QLabel> titleTextField;

    void closeIsClicked();
    CusRoundButton* closeButton() const { return closeButton_; }

protected:
    void viewDidLoad() override;

private:
    std::unique_ptr<Ui::BlankDesignDataSelectionVC> ui_;
    CusRoundButton* closeButton_ = nullptr;
};
