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
};
