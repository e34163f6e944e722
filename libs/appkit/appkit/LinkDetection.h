#pragma once

#include <QList>
#include <QUrl>

class QTextEdit;

namespace appkit {

// A link found in plain text: where it stands and what it opens.
struct DetectedLink {
    int start = 0;
    int length = 0;
    QUrl url;

    friend bool operator==(const DetectedLink&, const DetectedLink&) = default;
};

// The links a reader expects to be clickable in plain text: web addresses with a scheme or
// starting with "www.", and e-mail addresses. Closing punctuation after an address is not part
// of it.
QList<DetectedLink> detectLinks(const QString& text);

// Automatic link detection for an editable text view: links are drawn underlined in the link
// colour, the pointer over one is a pointing hand, and a click on one (not a drag) opens it
// through Workspace. The text itself is never changed.
void setAutomaticLinkDetection(QTextEdit* view, bool on);

} // namespace appkit
