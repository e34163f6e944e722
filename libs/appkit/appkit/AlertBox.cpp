/*
 * Builds the dialog that shows one Alert, with one push button per title, each reporting its
 * answer through finish. finish keeps only the first answer, closes the dialog and emits answered.
 * Escape (reject) and the window's close button both go through cancelAnswer_ and do nothing while
 * it is -1. The box holds a copy of the Alert, which shares the alert's content, and hands the
 * accessory view back to it on destruction.
 */
#include "appkit/AlertBox.h"

#include "appkit/Localization.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace appkit {

namespace {

constexpr int kIconSize = 48;
constexpr int kTextWidth = 300;

// Warning and informational alerts show the application's icon, as the desktop's alerts do; a
// critical one shows the warning sign. Without an application icon the style's information sign
// stands in.
QIcon iconOf(AlertStyle alertStyle, const QStyle& style) {
    if (alertStyle == AlertStyle::Critical)
        return style.standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon application = QApplication::windowIcon();
    return application.isNull() ? style.standardIcon(QStyle::SP_MessageBoxInformation)
                                : application;
}

// Texts may hold names the user typed: never read them as markup.
QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(kTextWidth);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

bool isCancelTitle(const QString& title) {
    // Matches both the English title and what localized returns for it.
    return title == QLatin1String("Cancel") || title == localized("Cancel");
}

} // namespace

AlertBox::AlertBox(const Alert& alert, QWidget* parent) : QDialog(parent), alert_(alert) {
    setObjectName(QStringLiteral("alert"));
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alertIcon"));
    icon->setPixmap(iconOf(alert.alertStyle(), *style())
                        .pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    QLabel* message = textLabel(alert.messageText(), this);
    message->setObjectName(QStringLiteral("alertMessage"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    if (!alert.informativeText().isEmpty()) {
        QLabel* informative = textLabel(alert.informativeText(), this);
        informative->setObjectName(QStringLiteral("alertInformative"));
        column->addWidget(informative);
    }
    // Adding it to the layout makes the accessory a child of this box until the destructor
    // detaches it.
    if (QWidget* accessory = alert.accessoryView()) {
        column->addWidget(accessory);
        accessory->show();
    }

    auto* buttons = new QDialogButtonBox(this);
    QStringList titles = alert.buttonTitles();
    // An alert without titles gets a single OK button answering AlertFirstButtonReturn, 1000.
    if (titles.isEmpty())
        titles.append(QStringLiteral("OK"));
    for (int i = 0; i < titles.size(); ++i) {
        const int answer = AlertFirstButtonReturn + i;
        QDialogButtonBox::ButtonRole role = QDialogButtonBox::ActionRole;
        // The first button is the default accept button, even if titled Cancel. Only the first
        // later Cancel takes the reject role. For example, titles Save, Cancel, Cancel answer
        // 1000, 1001 and 1002, and Escape answers 1001.
        if (i == 0)
            role = QDialogButtonBox::AcceptRole;
        else if (isCancelTitle(titles[i]) && cancelAnswer_ < 0)
            role = QDialogButtonBox::RejectRole;
        QPushButton* button = buttons->addButton(titles[i], role);
        button->setObjectName(buttonObjectName(answer));
        if (role == QDialogButtonBox::RejectRole)
            cancelAnswer_ = answer;
        if (i == 0)
            button->setDefault(true);
        connect(button, &QPushButton::clicked, this, [this, answer] { finish(answer); });
    }
    if (titles.size() == 1)
        cancelAnswer_ = AlertFirstButtonReturn; // a lone button also answers Escape
    column->addWidget(buttons);
}

AlertBox::~AlertBox() {
    // The accessory view belongs to the alert, which may outlive the box.
    if (QWidget* accessory = alert_.accessoryView()) {
        accessory->hide();
        // Without detaching, the dialog would delete the widget as its child while the Alert still
        // holds it as its own.
        accessory->setParent(nullptr);
    }
}

QString AlertBox::buttonObjectName(int answer) {
    return QStringLiteral("alertButton%1").arg(answer);
}

void AlertBox::reject() {
    // With several buttons and none of the reject role, Escape leaves the box open rather than
    // closing it unanswered.
    if (cancelAnswer_ >= 0)
        finish(cancelAnswer_);
}

void AlertBox::closeEvent(QCloseEvent* event) {
    // Once answered, closing goes ahead. Before that the close is refused and handled like Escape.
    if (answer_ >= 0) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    reject();
}

void AlertBox::finish(int answer) {
    // Later clicks are ignored, so answered is emitted once. answer_ is set before done() so code
    // reacting to the dialog finishing can already read answer().
    if (answer_ >= 0)
        return;
    answer_ = answer;
    done(QDialog::Accepted);
    emit answered(answer);
}

} // namespace appkit
