#pragma once

#include "Views/MainTaskVCDelegate.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class ImageView;
class QPushButton;
namespace appkit {
class TextField;
}
using appkit::TextField;

// One row of the working folder's file list ("FileCell"): the entry's icon, its name (renamed in
// place), and for a folder row the pin with its button that binds the folder to the task.
class FileCellView : public QWidget {
    Q_OBJECT
public:
    explicit FileCellView(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("FileCell"); }

    // Tagged parts: 1 the icon, 2 the pin, 3 the pin's button.
    ImageView* iconView() const { return icon_; }
    ImageView* pinView() const { return pin_; }
    QPushButton* pinButton() const { return button_; }
    TextField* textField() const { return name_; }

    // Whether drops are taken: true for a folder row.
    bool canAccept = false;
    // The entry's URL string (percent-encoded; a folder's ends in "/").
    QString filePath;
    // Not owned; the controller outlives its rows.
    MainTaskVCDelegate* delegate = nullptr;
    bool isReceivingDrag = false;

    // Whether the row is the selected one. A click on the name of a row that was selected
    // already begins renaming it, once the time for a double click has passed.
    void setSelectedRow(bool selected);
    bool isSelectedRow() const { return selected_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImageView* icon_;
    TextField* name_;
    ImageView* pin_;
    QPushButton* button_;
    bool selected_ = false;
    bool justSelected_ = false; // by the press being handled
    bool renameArmed_ = false;
    QTimer renameTimer_;
};
