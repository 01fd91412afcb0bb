#pragma once
// The picture viewer's zoom: it starts at the scale at which the picture fits whole inside the
// reference area (750 x 1260), cannot be made smaller than that and has no upper limit.
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class ImageViewerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double imageWidth READ imageWidth WRITE setImageWidth NOTIFY geometryChanged)
    Q_PROPERTY(double imageHeight READ imageHeight WRITE setImageHeight NOTIFY geometryChanged)
    Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY geometryChanged)
    Q_PROPERTY(double areaHeight READ areaHeight WRITE setAreaHeight NOTIFY geometryChanged)
    Q_PROPERTY(double minScale READ minScale NOTIFY geometryChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    // The picture's offset from the centre of the area.
    Q_PROPERTY(QPointF offset READ offset NOTIFY scaleChanged)

public:
    explicit ImageViewerState(QObject *parent = nullptr);

    double imageWidth() const { return m_imageWidth; }
    double imageHeight() const { return m_imageHeight; }
    double areaWidth() const { return m_areaWidth; }
    double areaHeight() const { return m_areaHeight; }
    void setImageWidth(double v);
    void setImageHeight(double v);
    void setAreaWidth(double v);
    void setAreaHeight(double v);

    double minScale() const;
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }

    // Zooms by factor around a point given relative to the area's centre; never below minScale.
    Q_INVOKABLE void zoomBy(double factor, QPointF around = {});
    Q_INVOKABLE void panBy(double dx, double dy);
    // Back to the fitting scale, centred.
    Q_INVOKABLE void reset();

    // The viewer's gestures as its handlers report them. A wheel turned forward (angleDeltaY > 0)
    // zooms in by a tenth around the pointer (relative to the area's centre), turned back zooms
    // out as much; a sideways turn changes nothing.
    Q_INVOKABLE void wheel(int angleDeltaY, QPointF around);
    // A pinch zooms by the growth of its scale since its last step (each pinch starts at 1).
    Q_INVOKABLE void setPinching(bool active);
    Q_INVOKABLE void pinchTo(double activeScale);
    // A drag pans by each move of its centre while it is active; moves outside a drag pan nothing.
    Q_INVOKABLE void setDragging(bool active, QPointF at);
    Q_INVOKABLE void dragTo(QPointF at);

signals:
    void geometryChanged();
    void scaleChanged();

private:
    void refit();

    double m_imageWidth = 0;
    double m_imageHeight = 0;
    double m_areaWidth = 750;
    double m_areaHeight = 1260;
    double m_scale = 1;
    QPointF m_offset;
    double m_pinchScale = 1; // the pinch's scale at its last step
    bool m_dragging = false;
    QPointF m_dragAt;        // the drag's centre at its last move
};
