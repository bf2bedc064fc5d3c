/*
 * Holds a fixed-size RGB image that its owner paints into, and shows it. Mouse press, move and
 * release are forwarded as signals in widget pixels, which match image pixels because the widget
 * is fixed to the image's size.
 */
#include "tools/common/imageView.h"

#include <QMouseEvent>
#include <QPainter>

namespace vxm {

ImageView::ImageView(int width, int height, QWidget* parent)
    : QWidget(parent), image_(width, height, QImage::Format_RGB32)
{
    image_.fill(Qt::white);
    setFixedSize(width, height);
    setMouseTracking(true);
    // Each paint copies the exposed area from the image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), image_, event->rect());
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    emit mouseMove(event->modifiers(), p.x(), p.y());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

} // namespace vxm
