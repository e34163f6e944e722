#pragma once

#include "Views/DesktopControls.h"

#include "Realm/TaskItem.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CusRoundButton;
class CusTextFieldForCell;

// One task row: a white card with the done marker, the title wrapped over as many lines as it
// needs, and the deadline at the lower right. The cell measures its title and offers the row
// height (cellHeight) the task table asks for.
//
// The task list builds one cell per task as row data and shows only a screenful of them, so a
// cell keeps what the set-up operations give it and makes its subviews only when it is shown or
// one of them is asked for (baseView(), label(), dateLabel(), doneIcon()). Row data is built and
// read through the cell's own operations (title(), setTitleDelegate(), cellHeight()) without
// making them.
class TaskCellView : public QWidget {
    Q_OBJECT
public:
    explicit TaskCellView(QWidget* parent = nullptr);
    ~TaskCellView() override;

    // Space above and below the card.
    static constexpr qreal vMargin = 15;
    // Width in which the title wraps.
    static constexpr qreal titleWidth = 140;
    // Kind tag of the cell (only written to the log).
    static const QString cellType;

    // The task shown; the owner fills these from the record after building the cell.
    QString id;
    bool isDone = false;
    QString memoText;
    QString workspaceUrl;
    std::optional<TaskItem> object;

    qreal cellHeight() const { return cellHeight_; }
    qreal textLabelHeight() const { return textLabelHeight_; }
    // The card's current height.
    qreal baseViewHeight() const { return cardHeight_; }
    // The title as last set (also while the label is not made).
    QString title() const;

    // Building, in this order: the card first, since the others set its height.
    void setupBaseView();
    void setupDoneIcon();
    void setupTitleLabel(const QString& title);
    // Returns the new cellHeight. Owners pass an empty text and set the date with
    // setDeadLineText.
    qreal setupDateLabel(const QString& text);

    // Any time after building.
    void setTaskTitle(const QString& title);
    void setSelectedStyle(bool selected);
    void setDoneState(bool done);
    void setDeadLineText(const QDateTime& date);
    void setDeadLineColor(int remainingDays);
    // The delegate of the title label's in-place editing.
    void setTitleDelegate(TextFieldDelegate* delegate);
    // Whether a double click edits the title (on by default); kept until the label is made.
    void setTitleEditable(bool editable);

    bool isSelectedStyle() const { return selected_; }
    QColor deadLineColor() const { return dateColor_; }
    QString deadLineText() const { return dateText_; }

    // The subviews, made on first use. A view is there only once its set-up operation ran;
    // before that its accessor still makes it, unplaced.
    LayerView* baseView();
    CusTextFieldForCell* label();
    TextField* dateLabel();
    CusRoundButton* doneIcon();
    // The card's and the title's height constraints, null until made.
    LayoutConstraint* baseViewHeightConstraint();
    LayoutConstraint* textLabelHeightConstraint();

    // "Mar. 3": the month's abbreviation and the day of the month, in the local calendar.
    static QString deadLineTextFor(const QDateTime& date);
    // Height of `title` wrapped by word in titleWidth with the title font.
    static qreal measureTitleHeight(const QString& title);
    // The height of a task row, the one measure the task table and its cells use: the title
    // wrapped in titleWidth, the date line under it and the margins of the card.
    static qreal cellHeightForTitle(const QString& title);
    static qreal cellHeightForTitleHeight(qreal titleHeight);

    // Makes the subviews before the cell is first shown.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    struct Parts;
    Parts& parts();
    void buildBaseView();
    void buildDoneIcon();
    void buildTitleLabel();
    void buildDateLabel();
    void applyCardHeight();
    void applySelectedStyle();

    std::unique_ptr<Parts> parts_;
    qreal cellHeight_ = 68;
    qreal textLabelHeight_ = 0;
    qreal cardHeight_ = 54;
    QString title_;
    QString dateText_;
    QColor dateColor_;
    bool selected_ = false;
    bool titleEditable_ = true;
    bool baseSetUp_ = false;
    bool doneIconSetUp_ = false;
    bool titleSetUp_ = false;
    bool dateSetUp_ = false;
    TextFieldDelegate* titleDelegate_ = nullptr;
};
