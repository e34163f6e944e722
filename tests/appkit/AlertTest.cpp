/*
 * Exercises appkit::Alert and the AlertBox it shows, against a shown window that hosts the sheets.
 * Helpers build a three-button alert, wait for the box as the active modal widget, and find its
 * buttons by an object name made from the answer code. Each test drives the box with clicks or
 * keys, then checks the answer passed to the completion callback or returned by runModal, and what
 * the box shows. TearDown deletes any box still open and clears the window icon, so each test
 * starts without either.
 */
#include "appkit/Alert.h"
#include "appkit/AlertBox.h"

#include "testing/RecordingAlertPresenter.h"
#include "testing/ScopedShared.h"

#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <optional>

#include "PrintQt.h"

#include <gtest/gtest.h>

using appkit::Alert;
using appkit::AlertBox;

namespace {

// The buttons answer AlertFirstButtonReturn plus their index; the last, "Cancel", is the one
// Escape answers in the test below.
Alert threeButtonAlert() {
    Alert alert;
    alert.setMessageText(QStringLiteral("\"notes.txt\" already exists"));
    alert.setInformativeText(QStringLiteral("Move it in under another name?"));
    alert.addButton(QStringLiteral("Another name"));
    alert.addButton(QStringLiteral("Replace"));
    alert.addButton(QStringLiteral("Cancel"));
    return alert;
}

// Gives null when no AlertBox becomes the active modal widget within waitUntil's wait; only some
// callers check for that before using the box.
AlertBox* openBox() {
    AlertBox* box = nullptr;
    corvtest::waitUntil([&] {
        box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
        return box != nullptr;
    });
    return box;
}

// Looks the button up by the object name AlertBox derives from the answer code, so the tests need
// no button titles.
QPushButton* buttonOf(AlertBox* box, int answer) {
    return box->findChild<QPushButton*>(AlertBox::buttonObjectName(answer));
}

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A test that fails early leaves its box open; the loop deletes boxes until none is the active
    // modal widget.
    void TearDown() override {
        while (AlertBox* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget()))
            delete box;
        QApplication::setWindowIcon(QIcon());
    }

    QWidget window;
};

} // namespace

class AlertAnswerTest : public AlertTest, public ::testing::WithParamInterface<int> {};

// The parameter is the answer code; subtracting AlertFirstButtonReturn gives the title's index, so
// AlertThirdButtonReturn selects index 2, "Cancel". The sheet must be window-modal and a child of
// the window, and the click must hide the box.
TEST_P(AlertAnswerTest, EachButtonAnswersByTheOrderItWasAdded) {
    const int answer = GetParam();
    const Alert alert = threeButtonAlert();
    int answered = 0;
    alert.beginSheetModalForWindow(&window, [&](int response) { answered = response; });

    AlertBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &window);
    QPushButton* button = buttonOf(box, answer);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), alert.buttonTitles()[answer - appkit::AlertFirstButtonReturn]);
    button->click();
    EXPECT_EQ(answered, answer);
    EXPECT_FALSE(box->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, AlertAnswerTest,
                         ::testing::Values(appkit::AlertFirstButtonReturn,
                                           appkit::AlertSecondButtonReturn,
                                           appkit::AlertThirdButtonReturn));

// The second alert has no Cancel button: Escape and close() both leave the answer at 0 and the box
// visible, so it is closed only by answering.
TEST_F(AlertTest, EscapeAnswersTheCancelButtonAndIsIgnoredWithoutOne) {
    int answered = 0;
    threeButtonAlert().beginSheetModalForWindow(&window,
                                                [&](int response) { answered = response; });
    QTest::keyClick(openBox(), Qt::Key_Escape);
    EXPECT_EQ(answered, appkit::AlertThirdButtonReturn);

    Alert account;
    account.addButton(QStringLiteral("Close"));
    account.addButton(QStringLiteral("Logout"));
    answered = 0;
    account.beginSheetModalForWindow(&window, [&](int response) { answered = response; });
    AlertBox* box = openBox();
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(box->isVisible());
}

// runModal returns only once the box is answered, so the click is queued with singleShot(0) to run
// while it waits. The box is application-modal and has a single button.
TEST_F(AlertTest, AnAlertWithoutButtonsHasOneOkButton) {
    Alert alert;
    alert.setMessageText(QStringLiteral("The file name is not correct."));
    int answered = 0;
    QTimer::singleShot(0, [&] {
        AlertBox* box = openBox();
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->findChildren<QPushButton*>().size(), 1);
        buttonOf(box, appkit::AlertFirstButtonReturn)->click();
    });
    answered = alert.runModal();
    EXPECT_EQ(answered, appkit::AlertFirstButtonReturn);
}

// Only one box at a time is a child of the window. Answering the first with its second button lets
// the queued one open. The answers arrive in that order, so AlertSecondButtonReturn is 1001 and
// AlertFirstButtonReturn 1000.
TEST_F(AlertTest, SheetsOnOneWindowWaitTheirTurn) {
    QList<int> answers;
    threeButtonAlert().beginSheetModalForWindow(&window, [&](int r) { answers.append(r); });
    Alert second;
    second.setMessageText(QStringLiteral("second"));
    second.beginSheetModalForWindow(&window, [&](int r) { answers.append(r); });

    AlertBox* first = openBox();
    EXPECT_EQ(window.findChildren<AlertBox*>().size(), 1);
    buttonOf(first, appkit::AlertSecondButtonReturn)->click();
    // Flushes deferred deletions so that openBox finds the second box, not the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AlertBox* next = openBox();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->findChild<QLabel*>("alertMessage")->text(), "second");
    buttonOf(next, appkit::AlertFirstButtonReturn)->click();
    EXPECT_EQ(answers, (QList<int>{1001, 1000}));
}

// Markup in the message is shown as plain text. The accessory must stay in the box and alive until
// the callback, which reads what was typed into it.
TEST_F(AlertTest, ShowsTextsLiterallyAndKeepsTheAccessoryUntilAnswered) {
    Alert alert;
    alert.setMessageText(QStringLiteral("<b>Login</b>"));
    auto* email = new QLineEdit;
    alert.setAccessoryView(email);
    alert.addButton(QStringLiteral("Login"));
    QString typed;
    alert.beginSheetModalForWindow(&window, [&](int) { typed = email->text(); });

    AlertBox* box = openBox();
    auto* message = box->findChild<QLabel*>("alertMessage");
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "<b>Login</b>");
    ASSERT_TRUE(box->isAncestorOf(email));
    QTest::keyClicks(email, "ann@example.com");
    buttonOf(box, appkit::AlertFirstButtonReturn)->click();
    EXPECT_EQ(typed, "ann@example.com");
}

// While the presenter is installed no box opens. It records the sheet and its window, answers it
// once, and returns false for any later answer.
TEST_F(AlertTest, AnInstalledPresenterAnswersInsteadOfABox) {
    appkit::testing::RecordingAlertPresenter presenter;
    appkit::testing::ScopedShared<appkit::AlertPresenter> installed(presenter);
    int answered = 0;
    threeButtonAlert().beginSheetModalForWindow(&window,
                                                [&](int response) { answered = response; });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(presenter.openSheets(), 1);
    EXPECT_EQ(presenter.openSheet().buttonTitles().last(), "Cancel");
    EXPECT_EQ(presenter.shown().front().window, &window);
    EXPECT_TRUE(presenter.answer(appkit::AlertSecondButtonReturn));
    EXPECT_EQ(answered, appkit::AlertSecondButtonReturn);
    EXPECT_FALSE(presenter.answer(appkit::AlertFirstButtonReturn));
}

// What the box's icon shows, as an image at the box's size (48 pixels).
QImage iconImage(const QIcon& icon) {
    // The device pixel ratio is fixed at 1.0 so that the image does not depend on the screen's
    // scale.
    return icon.pixmap(QSize(48, 48), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage shownIcon(AlertBox* box) {
    auto* label = box->findChild<QLabel*>("alertIcon");
    // Gives a null image when the box has no "alertIcon" label, so the comparison fails instead of
    // crashing.
    return label ? label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

TEST_F(AlertTest, DefaultAndInformationalAlertsShowTheApplicationsIconCriticalOnesAWarning) {
    // A plain 48-pixel tile serves as the application icon; the assert makes sure it differs from
    // the warning icon, so that the cases can tell the two apart.
    QPixmap badge(48, 48);
    badge.fill(QColor(0x5b, 0x8f, 0xa2));
    const QIcon application(badge);
    QApplication::setWindowIcon(application);
    const QIcon warning = window.style()->standardIcon(QStyle::SP_MessageBoxWarning);
    ASSERT_NE(iconImage(application), iconImage(warning));

    struct Case {
        const char* name;
        std::optional<appkit::AlertStyle> style;
        QImage icon;
    };
    // Warning and informational alerts show the application's icon just as the default does; only
    // Critical shows the warning sign.
    const Case cases[] = {
        {"default", std::nullopt, iconImage(application)},
        {"warning", appkit::AlertStyle::Warning, iconImage(application)},
        {"informational", appkit::AlertStyle::Informational, iconImage(application)},
        {"critical", appkit::AlertStyle::Critical, iconImage(warning)},
    };
    for (const Case& c : cases) {
        Alert alert;
        alert.setMessageText(QStringLiteral("Signed in"));
        if (c.style)
            alert.setAlertStyle(*c.style);
        alert.beginSheetModalForWindow(&window, [](int) {});
        AlertBox* box = openBox();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(shownIcon(box), c.icon) << c.name;
        box->findChild<QPushButton*>(AlertBox::buttonObjectName(appkit::AlertFirstButtonReturn))
            ->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AlertTest, WithoutAnApplicationIconAnInformationSignStandsIn) {
    // The fixture's TearDown clears the window icon after each test, and this test needs none to
    // be set; the box then shows the style's information icon.
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    Alert alert;
    alert.setMessageText(QStringLiteral("Signed in"));
    alert.beginSheetModalForWindow(&window, [](int) {});
    AlertBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(shownIcon(box),
              iconImage(window.style()->standardIcon(QStyle::SP_MessageBoxInformation)));
}
