#pragma once

#include "Views/DesktopControls.h"

#include <QString>
#include <QWidget>

// A row with one white label, for the client list of the duplication sheet.
class SimpleCellView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleCellView(QWidget* parent = nullptr);

    // Not used for layout.
    const qreal height = 30;

    TextField* label() const { return label_; }
    QString id;

    void setupSimpleLabel(const QString& text);

private:
    TextField* label_;
};
