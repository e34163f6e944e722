#pragma once

#include <appkit/TableDataSource.h>
#include <appkit/TableDelegate.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace appkit {
class TextField;
}
using appkit::TextField;

namespace appkit {
class TableView;
}
namespace Ui {
class TaskManagementVC;
}

// An early task-entry screen kept with the program: a table of the entered names, a field and
// a Save button, and a few sample views. Nothing in the program shows it.
class TaskManagementVC : public QWidget,
                         public appkit::TableDataSource,
                         public appkit::TableDelegate {
    Q_OBJECT
public:
    explicit TaskManagementVC(QWidget* parent = nullptr);
    ~TaskManagementVC() override;

    void loadViewIfNeeded();

    QPointer<appkit::TableView> tableView;
    TextField* const taskTextField;
    QStringList items{QStringLiteral("apple"), QStringLiteral("orange"), QStringLiteral("banana")};

    // Appends the field's text (also an empty one) to the list.
    void saveBtnIsClicked();

    int numberOfRows(appkit::TableView& table) override;
    int heightOfRow(appkit::TableView& table, int row) override;
    QWidget* viewForRow(appkit::TableView& table, int row) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLoad();

    std::unique_ptr<Ui::TaskManagementVC> ui_;
    bool viewLoaded_ = false;
};
