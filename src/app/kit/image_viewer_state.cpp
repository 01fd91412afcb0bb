/*
 * Keeps the zoom and pan of one picture; wheel, pinch and drag all end in zoomBy() or panBy(). A
 * changed picture or area size passes through refit(), which drops the current zoom.
 * scaleChanged() also announces a moved offset.
 */
#include "app/kit/image_viewer_state.h"

#include "core/ui/basic_dialog.h"

#include <algorithm>

ImageViewerState::ImageViewerState(QObject *parent) : QObject(parent) {}

void ImageViewerState::setImageWidth(double v)
{
    if (v == m_imageWidth)
        return;
    m_imageWidth = v;
    refit();
}

void ImageViewerState::setImageHeight(double v)
{
    if (v == m_imageHeight)
        return;
    m_imageHeight = v;
    refit();
}

void ImageViewerState::setAreaWidth(double v)
{
    if (v == m_areaWidth)
        return;
    m_areaWidth = v;
    refit();
}

void ImageViewerState::setAreaHeight(double v)
{
    if (v == m_areaHeight)
        return;
    m_areaHeight = v;
    refit();
}

double ImageViewerState::minScale() const
{
    return BasicDialog::imageFitScale(m_imageWidth, m_imageHeight, m_areaWidth, m_areaHeight);
}

void ImageViewerState::refit()
{
    emit geometryChanged();
    reset();
}

void ImageViewerState::reset()
{
    m_scale = minScale();
    m_offset = {};
    emit scaleChanged();
}

void ImageViewerState::zoomBy(double factor, QPointF around)
{
    // Written as a negation so that NaN is turned away too.
    if (!(factor > 0))
        return;
    const double next = std::max(minScale(), m_scale * factor);
    // The growth left after the lower limit. The offset has to use this and not factor, or the
    // point would drift when the limit cuts a step short.
    const double applied = next / m_scale;
    // Keep the point under the pointer where it is.
    m_offset = around + (m_offset - around) * applied;
    m_scale = next;
    if (m_scale <= minScale())
        m_offset = {};
    emit scaleChanged();
}

void ImageViewerState::panBy(double dx, double dy)
{
    if (m_scale <= minScale())
        return; // at the fitting scale the picture stays centred
    m_offset += QPointF(dx, dy);
    emit scaleChanged();
}

void ImageViewerState::wheel(int angleDeltaY, QPointF around)
{
    if (angleDeltaY == 0)
        return;
    zoomBy(angleDeltaY > 0 ? 1.1 : 1 / 1.1, around);
}

void ImageViewerState::setPinching(bool)
{
    // Reset at both the start and the end of a pinch, whatever the argument.
    m_pinchScale = 1;
}

void ImageViewerState::pinchTo(double activeScale)
{
    if (!(activeScale > 0))
        return;
    // activeScale counts from the start of the pinch, while zoomBy() takes a step: going from 1.2
    // to 1.5 zooms by 1.25.
    zoomBy(activeScale / m_pinchScale);
    m_pinchScale = activeScale;
}

void ImageViewerState::setDragging(bool active, QPointF at)
{
    m_dragging = active;
    m_dragAt = at;
}

void ImageViewerState::dragTo(QPointF at)
{
    if (!m_dragging)
        return;
    panBy(at.x() - m_dragAt.x(), at.y() - m_dragAt.y());
    // Also moved on when panBy() ignored the step, so zooming in during a drag causes no jump.
    m_dragAt = at;
}
