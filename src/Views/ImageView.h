#pragma once

#include <QIcon>
#include <QWidget>

// Shows one image scaled proportionally up or down to fit the view, centred.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    const QIcon& image() const { return image_; }
    void setImage(const QIcon& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon image_;
};
