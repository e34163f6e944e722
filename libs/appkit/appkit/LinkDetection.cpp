/*
 * Finds web and e-mail addresses in plain text with one regular expression, trims closing
 * punctuation off each match and turns it into a URL. Turning detection on for a text view adds
 * two helpers that are later found by object name. One is a syntax highlighter on the document
 * that underlines each block's links; the other is an event filter on the viewport that sets the
 * pointer shape and opens a link on a click. Both helpers call detectLinks on a single block's
 * text, so a link never spans blocks.
 */
#include "appkit/LinkDetection.h"

#include "appkit/Workspace.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>

namespace appkit {

namespace {

const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<web>\b(?:(?:https?|ftp)://|www\.)[^\s<>"]+))"
                       R"(|(?<mail>\b[\w.%+-]+@[\w-]+(?:\.[\w-]+)*\.[A-Za-z]{2,}\b))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Punctuation that ends a sentence or closes a bracket around an address, rather than being
// part of it; a closing bracket stays when the address opened one ("…/Foo_(bar)").
int trimmedLength(const QString& text, int start, int length) {
    constexpr QStringView trailing = u".,;:!?'\"";
    constexpr QStringView closers = u")]}";
    constexpr QStringView openers = u"([{";
    while (length > 0) {
        const QChar last = text.at(start + length - 1);
        if (trailing.contains(last)) {
            --length;
            continue;
        }
        const qsizetype closer = closers.indexOf(last);
        const QStringView inside = QStringView(text).mid(start, length);
        if (closer >= 0 && inside.count(openers.at(closer)) < inside.count(last)) {
            --length;
            continue;
        }
        break;
    }
    return length;
}

// Draws the links of each block; the document's text and formats stay as they are.
class LinkHighlighter : public QSyntaxHighlighter {
public:
    LinkHighlighter(QTextEdit* view) : QSyntaxHighlighter(view->document()), view_(view) {
        setObjectName(QStringLiteral("appkitLinkHighlighter"));
    }

protected:
    void highlightBlock(const QString& text) override {
        QTextCharFormat format;
        // Falls back to blue once the view is gone, since the highlighter is parented to the
        // document rather than the view.
        format.setForeground(view_ ? view_->palette().color(QPalette::Link) : QColor(Qt::blue));
        format.setFontUnderline(true);
        for (const DetectedLink& link : detectLinks(text))
            setFormat(link.start, link.length, format);
    }

private:
    QPointer<QTextEdit> view_;
};

// Follows the pointer over the view: the cursor shape, and a click that opens a link.
class LinkPointer : public QObject {
public:
    explicit LinkPointer(QTextEdit* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("appkitLinkPointer"));
        // Mouse tracking delivers move events with no button held, which the cursor shape needs.
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
    }

protected:
    // Always returns false, so the text view still gets every event for its caret and selection.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool onLink = linkAt(mouse->position().toPoint()).isValid();
            view_->viewport()->setCursor(onLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
            break;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // (-1, -1) marks that no left press started a possible click.
            pressPos_ =
                mouse->button() == Qt::LeftButton ? mouse->position().toPoint() : QPoint(-1, -1);
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            const bool click =
                mouse->button() == Qt::LeftButton && pressPos_.x() >= 0 &&
                (pos - pressPos_).manhattanLength() < QApplication::startDragDistance();
            pressPos_ = QPoint(-1, -1);
            // A release that leaves a selection opens nothing.
            if (click && !view_->textCursor().hasSelection()) {
                const QUrl url = linkAt(pos);
                if (url.isValid())
                    Workspace::shared().openUrl(url);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QUrl linkAt(const QPoint& viewportPos) const {
        const QTextCursor cursor = view_->cursorForPosition(viewportPos);
        // The caret position nearest the point also lies just after the last character of a
        // line: the point must be over the link's glyphs, not beyond them.
        const QTextBlock block = cursor.block();
        const int inBlock = cursor.position() - block.position();
        for (const DetectedLink& link : detectLinks(block.text())) {
            // The end bound is inclusive because the caret just after a link's last character
            // still belongs to it.
            if (inBlock < link.start || inBlock > link.start + link.length)
                continue;
            QTextCursor first(block);
            first.setPosition(block.position() + link.start);
            QTextCursor last(block);
            last.setPosition(block.position() + link.start + link.length);
            const QRect from = view_->cursorRect(first);
            const QRect to = view_->cursorRect(last);
            // A link wrapped over lines has different tops at its two ends, so only single-line
            // links get the horizontal check.
            const bool oneLine = from.top() == to.top();
            if (oneLine && (viewportPos.x() < from.left() || viewportPos.x() > to.right()))
                continue;
            return link.url;
        }
        return {};
    }

    QTextEdit* view_;
    QPoint pressPos_{-1, -1};
};

} // namespace

QList<DetectedLink> detectLinks(const QString& text) {
    QList<DetectedLink> links;
    QRegularExpressionMatchIterator matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Only the web group captures for a web address, so a match without it is an e-mail
        // address.
        const bool web = match.capturedStart(u"web") >= 0;
        const int start = static_cast<int>(match.capturedStart());
        const int length = trimmedLength(text, start, static_cast<int>(match.capturedLength()));
        if (length <= 0)
            continue;
        const QString address = text.mid(start, length);
        QUrl url;
        if (!web)
            url = QUrl(QStringLiteral("mailto:") + address);
        else if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            url = QUrl(QStringLiteral("http://") + address, QUrl::TolerantMode);
        else
            url = QUrl(address, QUrl::TolerantMode);
        // Web URLs must have a host; mailto URLs only need to be valid.
        if (url.isValid() && (!web || !url.host().isEmpty()))
            links.append({start, length, url});
    }
    return links;
}

void setAutomaticLinkDetection(QTextEdit* view, bool on) {
    if (!view)
        return;
    // Helpers are found by object name, so turning detection on twice adds no second copy.
    auto* highlighter = view->document()->findChild<QSyntaxHighlighter*>(
        QStringLiteral("appkitLinkHighlighter"), Qt::FindDirectChildrenOnly);
    auto* pointer =
        view->findChild<QObject*>(QStringLiteral("appkitLinkPointer"), Qt::FindDirectChildrenOnly);
    if (on) {
        if (!highlighter)
            new LinkHighlighter(view);
        if (!pointer)
            new LinkPointer(view);
        return;
    }
    delete highlighter;
    delete pointer;
    // Resets the cursor, which could still be a pointing hand from the removed filter.
    view->viewport()->setCursor(Qt::IBeamCursor);
}

} // namespace appkit
