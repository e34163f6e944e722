#include "Views/TaskCellView.h"

#include "Realm/ConsoleLog.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTextFieldForCell.h"
#include "Views/DeadlineColors.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/LayoutHelpers.h"

#include <appkit/Fonts.h>
#include <appkit/Images.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QRawFont>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr qreal cardWidth = 182;
constexpr qreal initialCardHeight = 54;
constexpr qreal doneIconSize = 18;
constexpr qreal dateLabelWidth = 80;
constexpr qreal dateLabelHeight = 13;
constexpr qreal dateLabelInset = 5;

QColor dateBlue() {
    return rgb(0.46, 0.65, 0.72);
}

const QFont& titleFont() {
    static const QFont font = appkit::font(QStringLiteral("Helvetica"), 13);
    return font;
}

QString numberText(qreal value) {
    return QString::number(value, 'f', 1);
}

} // namespace

const QString TaskCellView::cellType = QStringLiteral("task_list_item");

struct TaskCellView::Parts {
    LayerView* baseView = nullptr;
    CusTextFieldForCell* label = nullptr;
    TextField* dateLabel = nullptr;
    CusRoundButton* doneIcon = nullptr;
    LayoutConstraint* baseViewHeightConstraint = nullptr;
    LayoutConstraint* textLabelHeightConstraint = nullptr;
    bool baseBuilt = false;
    bool doneIconBuilt = false;
    bool titleBuilt = false;
    bool dateBuilt = false;
};

TaskCellView::TaskCellView(QWidget* parent) : QWidget(parent), dateColor_(dateBlue()) {}

TaskCellView::~TaskCellView() = default;

QString TaskCellView::title() const {
    if (parts_ && parts_->titleBuilt)
        return parts_->label->stringValue();
    return title_;
}

bool TaskCellView::event(QEvent* event) {
    // Row data that is never shown needs no style; a cell that is shown is polished then.
    if (event->type() == QEvent::PolishRequest && !parts_)
        return true;
    return QWidget::event(event);
}

void TaskCellView::setVisible(bool visible) {
    if (visible)
        parts();
    QWidget::setVisible(visible);
}

TaskCellView::Parts& TaskCellView::parts() {
    if (parts_)
        return *parts_;
    parts_ = std::make_unique<Parts>();
    parts_->baseView = new LayerView(this);
    parts_->label = new CusTextFieldForCell(this);
    parts_->dateLabel = new TextField(this);
    parts_->doneIcon = new CusRoundButton(this);
    for (QWidget* view : std::array<QWidget*, 4>{parts_->baseView, parts_->label, parts_->dateLabel,
                                                 parts_->doneIcon})
        view->hide();
    if (baseSetUp_)
        buildBaseView();
    if (doneIconSetUp_)
        buildDoneIcon();
    if (titleSetUp_)
        buildTitleLabel();
    if (dateSetUp_)
        buildDateLabel();
    applySelectedStyle();
    return *parts_;
}

LayerView* TaskCellView::baseView() {
    return parts().baseView;
}

CusTextFieldForCell* TaskCellView::label() {
    return parts().label;
}

TextField* TaskCellView::dateLabel() {
    return parts().dateLabel;
}

CusRoundButton* TaskCellView::doneIcon() {
    return parts().doneIcon;
}

LayoutConstraint* TaskCellView::baseViewHeightConstraint() {
    return parts().baseViewHeightConstraint;
}

LayoutConstraint* TaskCellView::textLabelHeightConstraint() {
    return parts().textLabelHeightConstraint;
}

void TaskCellView::setupBaseView() {
    baseSetUp_ = true;
    cardHeight_ = initialCardHeight;
    if (parts_)
        buildBaseView();
}

void TaskCellView::buildBaseView() {
    Parts& p = *parts_;
    if (p.baseBuilt)
        return;
    p.baseBuilt = true;
    LayerView* card = p.baseView;
    LayerStyle style;
    style.backgroundColor = QColor(Qt::white);
    style.cornerRadius = 2;
    style.borderColor = grey(0.88);
    style.borderWidth = 1;
    card->setLayerStyle(style);
    p.baseViewHeightConstraint =
        sizeConstraints(card, ViewKind::plainView, cardWidth, cardHeight_).second;
    addEdgeConstraint(card, this, this, LayoutAttribute::centerX, LayoutAttribute::centerX, 0);
    addEdgeConstraint(card, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    card->setShadow(LayerShadow{rgb(0.28, 0.33, 0.36, 0.2), QPointF(0, 0), 2});
    card->show();
}

void TaskCellView::setupDoneIcon() {
    doneIconSetUp_ = true;
    if (parts_)
        buildDoneIcon();
}

void TaskCellView::buildDoneIcon() {
    Parts& p = *parts_;
    if (p.doneIconBuilt)
        return;
    p.doneIconBuilt = true;
    CusRoundButton* icon = p.doneIcon;
    QWidget* card = p.baseBuilt ? static_cast<QWidget*>(p.baseView) : this;
    icon->setParent(card);
    icon->setBgColor(QColor(Qt::transparent));
    sizeConstraints(icon, ViewKind::button, doneIconSize, doneIconSize);
    icon->setIcon(QStringLiteral("done_inactive"), doneIconSize);
    if (isDone)
        icon->iconView()->setImage(appkit::image(QStringLiteral("done_active")));
    addEdgeConstraint(icon, card, card, LayoutAttribute::left, LayoutAttribute::left, 8);
    addEdgeConstraint(icon, card, card, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    icon->show();
}

void TaskCellView::setTitleEditable(bool editable) {
    titleEditable_ = editable;
    if (parts_ && parts_->titleBuilt)
        parts_->label->setEditable(editable);
}

void TaskCellView::setupTitleLabel(const QString& title) {
    titleSetUp_ = true;
    title_ = title;
    textLabelHeight_ = measureTitleHeight(title);
    logLine(QStringLiteral("height: ") + numberText(textLabelHeight_));
    cardHeight_ = textLabelHeight_ + vMargin;
    cellHeight_ = cardHeight_ + vMargin;
    logLine(QStringLiteral("cellHeight: ") + numberText(cellHeight_));
    if (parts_) {
        buildTitleLabel();
        applyCardHeight();
    }
}

void TaskCellView::buildTitleLabel() {
    Parts& p = *parts_;
    if (p.titleBuilt)
        return;
    p.titleBuilt = true;
    CusTextFieldForCell* label = p.label;
    QWidget* card = p.baseBuilt ? static_cast<QWidget*>(p.baseView) : this;
    label->setParent(card);
    label->setIdentifier(cellType);
    label->setFont(titleFont());
    label->setStringValue(title_);
    label->setTextColor(darkTextColor());
    label->setBordered(false);
    label->setEditable(titleEditable_);
    label->setSelectable(true);
    // A click on the title selects the row; a double click (or Return) edits it.
    label->setEditTrigger(TextField::EditTrigger::doubleClick);
    label->setDrawsBackground(false);
    label->setUsesSingleLineMode(false);
    label->setWrapsByWord(true);
    label->setDelegate(titleDelegate_);
    p.textLabelHeightConstraint =
        sizeConstraints(label, ViewKind::textField, titleWidth, textLabelHeight_).second;
    addEdgeConstraint(label, card, card, LayoutAttribute::right, LayoutAttribute::right, -10);
    addEdgeConstraint(label, card, card, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    label->show();
}

qreal TaskCellView::setupDateLabel(const QString& text) {
    dateSetUp_ = true;
    dateText_ = text;
    cellHeight_ = cellHeightForTitleHeight(textLabelHeight_);
    cardHeight_ = cellHeight_ - vMargin;
    if (parts_) {
        buildDateLabel();
        applyCardHeight();
    }
    return cellHeight_;
}

void TaskCellView::buildDateLabel() {
    Parts& p = *parts_;
    if (p.dateBuilt)
        return;
    p.dateBuilt = true;
    TextField* label = p.dateLabel;
    QWidget* card = p.baseBuilt ? static_cast<QWidget*>(p.baseView) : this;
    label->setParent(card);
    label->setFont(appkit::font(QStringLiteral("Helvetica"), 12));
    label->setStringValue(dateText_);
    label->setTextColor(dateColor_);
    label->setBordered(false);
    label->setEditable(false);
    label->setSelectable(false);
    label->setAlignment(Qt::AlignRight);
    label->setDrawsBackground(false);
    label->setUsesSingleLineMode(false);
    label->setWrapsByWord(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    sizeConstraints(label, ViewKind::textField, dateLabelWidth, dateLabelHeight);
    addEdgeConstraint(label, card, card, LayoutAttribute::right, LayoutAttribute::right,
                      -dateLabelInset);
    addEdgeConstraint(label, card, card, LayoutAttribute::bottom, LayoutAttribute::bottom,
                      -dateLabelInset);
    label->show();
}

void TaskCellView::setTaskTitle(const QString& title) {
    title_ = title;
    textLabelHeight_ = measureTitleHeight(title);
    if (parts_ && parts_->titleBuilt) {
        parts_->label->setStringValue(title);
        parts_->textLabelHeightConstraint->setConstant(textLabelHeight_);
    }
    cellHeight_ = cellHeightForTitleHeight(textLabelHeight_);
    cardHeight_ = cellHeight_ - vMargin;
    applyCardHeight();
}

void TaskCellView::applyCardHeight() {
    if (parts_ && parts_->baseViewHeightConstraint)
        parts_->baseViewHeightConstraint->setConstant(cardHeight_);
}

void TaskCellView::setSelectedStyle(bool selected) {
    selected_ = selected;
    applySelectedStyle();
}

void TaskCellView::applySelectedStyle() {
    if (!parts_ || !parts_->baseBuilt)
        return;
    if (selected_)
        parts_->baseView->setLayerBorder(rgb(0.47, 0.68, 0.75), 1.5);
    else
        parts_->baseView->setLayerBorder(grey(0.88), 1.0);
}

void TaskCellView::setDoneState(bool done) {
    isDone = done;
    if (parts_ && parts_->doneIconBuilt) {
        parts_->doneIcon->iconView()->setImage(
            appkit::image(done ? QStringLiteral("done_active") : QStringLiteral("done_inactive")));
    }
}

void TaskCellView::setDeadLineText(const QDateTime& date) {
    logLine(QStringLiteral("month: ") + QString::number(date.toLocalTime().date().month()));
    dateText_ = deadLineTextFor(date);
    if (parts_ && parts_->dateBuilt)
        parts_->dateLabel->setStringValue(dateText_);
}

void TaskCellView::setDeadLineColor(int remainingDays) {
    dateColor_ = deadlineColor(remainingDays, dateBlue());
    if (parts_ && parts_->dateBuilt)
        parts_->dateLabel->setTextColor(dateColor_);
}

void TaskCellView::setTitleDelegate(TextFieldDelegate* delegate) {
    titleDelegate_ = delegate;
    if (parts_)
        parts_->label->setDelegate(delegate);
}

QString TaskCellView::deadLineTextFor(const QDateTime& date) {
    static const std::array<QString, 12> months = {
        QStringLiteral("Jan."), QStringLiteral("Feb."), QStringLiteral("Mar."),
        QStringLiteral("Apr."), QStringLiteral("May"),  QStringLiteral("Jun."),
        QStringLiteral("Jul."), QStringLiteral("Aug."), QStringLiteral("Sep."),
        QStringLiteral("Oct."), QStringLiteral("Nov."), QStringLiteral("Dec.")};
    const QDate day = date.toLocalTime().date();
    if (!day.isValid())
        return QString();
    return months[static_cast<std::size_t>(day.month() - 1)] + QLatin1Char(' ') +
           QString::number(day.day());
}

namespace {

constexpr char16_t latinEnd = 0x0250; // Basic Latin to Latin Extended-B

// The measuring caches are looked up once per title and once per word of it. Qt's seeded string
// hash costs more than the rest of the lookup on such short keys, and these keys need no
// protection from crafted collisions.
struct StringViewHash {
    using is_transparent = void;
    std::size_t operator()(QStringView text) const noexcept {
        return std::hash<std::u16string_view>{}(
            std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
    }
};
using MeasureCache = std::unordered_map<QString, qreal, StringViewHash, std::equal_to<>>;
constexpr std::size_t maxCached = 50000; // a long session must not grow them without end

// The font's advance of a Latin character, kept per character; negative when the character is
// outside the Latin blocks, a control character (a line break, a tab) or missing from the font
// itself, whose fallback fonts may change the line height.
qreal latinAdvance(QChar ch, const QFontMetricsF& metrics) {
    // The font itself, without the fallback fonts that QFontMetrics::inFont also asks.
    static const QRawFont primary = QRawFont::fromFont(titleFont());
    static std::vector<float> advances(latinEnd, -1.0f); // -1: not asked yet; -2: not in the font
    if (ch.unicode() >= latinEnd || ch.unicode() < 0x20)
        return -1;
    float& advance = advances[ch.unicode()];
    if (advance == -1.0f)
        advance = primary.supportsCharacter(ch) ? static_cast<float>(metrics.horizontalAdvance(ch))
                                                : -2.0f;
    return advance;
}

// Whether `title` surely fits on one line of the title width, judged from the advance of each
// character without laying the text out. Shaping only narrows Latin text (kerning, ligatures),
// and the margin covers the rest; otherwise the title is laid out.
bool fitsOnOneLine(const QString& title, const QFontMetricsF& metrics) {
    constexpr qreal margin = 0.9;
    qreal width = 0;
    for (const QChar ch : title) {
        const qreal advance = latinAdvance(ch, metrics);
        if (advance < 0)
            return false;
        width += advance;
        if (width > TaskCellView::titleWidth * margin)
            return false;
    }
    return true;
}

// Whether a line may break inside a word of Latin letters and digits holding `ch`. The
// punctuation allowed here never opens a break opportunity between letters; "!" and "?" do
// before a letter, so they may only end a word.
bool keepsWordWhole(QChar ch, bool endsWord) {
    if (ch.isLetterOrNumber())
        return !ch.isMark();
    switch (ch.unicode()) {
    case u'.':
    case u',':
    case u':':
    case u';':
    case u'\'':
    case u'"':
    case u'(':
    case u')':
    case u'&':
        return true;
    case u'!':
    case u'?':
        return endsWord;
    default:
        return false;
    }
}

// The number of lines `title` takes when wrapped at its spaces in the title width, from the
// shaped width of each word (kept per word), as the layout fills lines word by word. Nothing
// when a break is too close to call, a word is wider than a line, or the text could break other
// than at single spaces between words: then the title is laid out.
std::optional<int> wrappedLineCount(const QString& title, const QFontMetricsF& metrics) {
    constexpr qreal closeCall = 1.5; // pixels either side of the line width
    static MeasureCache wordWidths;
    if (title.isEmpty() || title.front() == u' ' || title.back() == u' ')
        return std::nullopt;
    const qreal space = latinAdvance(QLatin1Char(' '), metrics);
    const qreal limit = TaskCellView::titleWidth;
    int lines = 1;
    qreal line = -1; // width of the current line; -1 before its first word
    for (qsizetype start = 0; start < title.size();) {
        qsizetype end = title.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = title.size();
        if (end == start) // two spaces in a row
            return std::nullopt;
        const QStringView word = QStringView(title).mid(start, end - start);
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar ch = word[i];
            if (latinAdvance(ch, metrics) < 0 || !keepsWordWhole(ch, i + 1 == word.size()))
                return std::nullopt;
        }
        auto found = wordWidths.find(word);
        if (found == wordWidths.end()) {
            if (wordWidths.size() >= maxCached)
                wordWidths.clear();
            const QString text = word.toString();
            found = wordWidths.emplace(text, metrics.horizontalAdvance(text)).first;
        }
        const qreal width = found->second;
        if (width > limit - closeCall)
            return std::nullopt;
        if (line < 0) {
            line = width;
        } else {
            const qreal extended = line + space + width;
            if (std::abs(extended - limit) < closeCall)
                return std::nullopt;
            if (extended <= limit) {
                line = extended;
            } else {
                ++lines;
                line = width;
            }
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

qreal TaskCellView::cellHeightForTitle(const QString& title) {
    return cellHeightForTitleHeight(measureTitleHeight(title));
}

qreal TaskCellView::cellHeightForTitleHeight(qreal titleHeight) {
    // The card holds the title, then the date line inset from its bottom edge, with a margin
    // above; another margin separates it from the next row.
    const qreal card = titleHeight + dateLabelHeight + dateLabelInset + vMargin;
    return card + vMargin;
}

qreal TaskCellView::measureTitleHeight(const QString& title) {
    // The list measures every title again at each change of the list; most are unchanged, so
    // their heights are kept.
    static MeasureCache heights;
    if (auto found = heights.find(title); found != heights.end())
        return found->second;
    static const QFontMetricsF metrics(titleFont());
    const auto layoutHeight = [](const QString& text) {
        return metrics
            .boundingRect(QRectF(0, 0, titleWidth, std::numeric_limits<int>::max()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
            .height();
    };
    static const qreal oneLineHeight = layoutHeight(QStringLiteral("x"));
    // The height of n wrapped lines, measured on words that each fill most of a line.
    static std::vector<qreal> wrappedHeights;
    const auto heightOfLines = [&](int lines) {
        if (wrappedHeights.size() <= static_cast<std::size_t>(lines)) {
            static const QString filler(
                std::max(1, static_cast<int>(0.75 * titleWidth / metrics.horizontalAdvance(u'x'))),
                u'x');
            for (auto n = static_cast<int>(wrappedHeights.size()); n <= lines; ++n) {
                QStringList words(std::max(n, 1), filler);
                wrappedHeights.push_back(layoutHeight(words.join(QLatin1Char(' '))));
            }
        }
        return wrappedHeights[static_cast<std::size_t>(lines)];
    };
    qreal height = 0;
    if (!title.isEmpty() && fitsOnOneLine(title, metrics))
        height = oneLineHeight;
    else if (const std::optional<int> lines = wrappedLineCount(title, metrics))
        height = heightOfLines(*lines);
    else
        height = layoutHeight(title);
    if (heights.size() >= maxCached)
        heights.clear();
    heights.emplace(title, height);
    return height;
}
