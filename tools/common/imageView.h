// An image control with a drawing surface of fixed size, as the map views
// use it: the form paints into image() and asks for a repaint; mouse presses,
// moves (also without a button) and releases come out as signals in the
// image's pixel coordinates. While a button is held the moves keep coming
// when the pointer leaves the control, with coordinates outside the image.
#pragma once

#include <QImage>
#include <QWidget>

namespace vxm {

class ImageView : public QWidget {
    Q_OBJECT
public:
    ImageView(int width, int height, QWidget* parent = nullptr);

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    QSize sizeHint() const override { return image_.size(); }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

} // namespace vxm
