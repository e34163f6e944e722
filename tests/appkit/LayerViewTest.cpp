#include "appkit/LayerView.h"
#include "appkit/LayerOpacity.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace appkit;

// A shown window with a memo-like card whose shadow is painted on a container without a fill,
// and a floating panel that opens over the card's top edge.
struct Window {
    Window() {
        window.resize(220, 160);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(250, 250, 250));
        window.setPalette(palette);
        auto* container = new QWidget(&window);
        container->setGeometry(window.rect());

        card = new LayerView(container);
        card->setGeometry(40, 60, 140, 70);
        LayerStyle style;
        style.backgroundColor = QColor(245, 242, 237);
        style.cornerRadius = 5;
        card->setLayerStyle(style);
        card->setShadow(LayerShadow{QColor::fromRgbF(0, 0, 0, 0.9f), QPointF(0, 0), 2});

        panel = new LayerView(&window);
        panel->setGeometry(110, 20, 60, 60);
        style.backgroundColor = QColor(Qt::white);
        panel->setLayerStyle(style);
        panel->setShadow(LayerShadow{QColor::fromRgbF(0, 0, 0, 0.9f), QPointF(0, 0), 5});
        panel->hide();
    }

    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }

    // Lets the pending repaints reach the window's backing store.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
    }

    // What the window shows: its backing store, built up by the repaints so far.
    QImage onScreen() {
        settle();
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The window painted afresh in one pass.
    QImage repaintedWhole() {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget window;
    LayerView* card = nullptr;
    LayerView* panel = nullptr;
};

// The first pixel where two images differ, for the failure message; empty when they match.
std::string firstDifference(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size())
        return "sizes differ";
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1,%2): shown %3, whole repaint %4")
                    .arg(x)
                    .arg(y)
                    .arg(qGray(shown.pixel(x, y)))
                    .arg(qGray(expected.pixel(x, y)))
                    .toStdString();
    return {};
}

struct ShadowCase {
    const char* name;
    qreal opacityBefore;
    std::function<void(LayerView*)> change;
};

class LayerShadowRepaintTest : public ::testing::TestWithParam<ShadowCase> {};

// A shadow looks the same however its area was repainted: a panel opened over the card and
// closed again, then a change of the card's opacity and a partial repaint across its top edge
// leave the window as one whole repaint draws it, not with stale or doubled shadow strips.
TEST_P(LayerShadowRepaintTest, PartialRepaintsMatchAWholeRepaint) {
    Window w;
    setLayerOpacity(w.card, GetParam().opacityBefore);
    w.show();
    (void)w.onScreen();

    setLayerOpacity(w.panel, 1);
    w.panel->show();
    (void)w.onScreen();
    setLayerOpacity(w.panel, 0);
    w.panel->hide();
    (void)w.onScreen();

    GetParam().change(w.card);
    (void)w.onScreen();
    w.card->parentWidget()->update(QRect(60, 50, 30, 20));

    EXPECT_EQ(firstDifference(w.onScreen(), w.repaintedWhole()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LayerShadowRepaintTest,
    ::testing::Values(
        ShadowCase{"Unchanged", 1, [](LayerView*) {}},
        ShadowCase{"FadedCardMadeOpaque", 0.3, [](LayerView* card) { setLayerOpacity(card, 1); }},
        ShadowCase{"OpaqueCardFaded", 1, [](LayerView* card) { setLayerOpacity(card, 0.3); }},
        ShadowCase{"FadedCardHiddenByOpacity", 0.3,
                   [](LayerView* card) { setLayerOpacity(card, 0); }}),
    [](const ::testing::TestParamInfo<ShadowCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
