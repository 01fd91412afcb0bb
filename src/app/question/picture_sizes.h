#pragma once
// The own sizes of the pictures in question HTML, learnt by loading each picture once, so that a
// picture given without width and height is fitted to its column as soon as it has loaded. QML
// singleton PictureSizes: views bind fit(html, width, PictureSizes.revision), which gives the
// HTML again whenever a size has been learnt.
#include "app/question/question_html.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QQmlEngine;
class QJSEngine;

class PictureSizes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Goes up by one when sizes have been learnt (several at a time at most once per event loop turn).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static PictureSizes *instance();
    static PictureSizes *create(QQmlEngine *, QJSEngine *);

    int revision() const { return m_revision; }

    // The HTML with its pictures fitted to width (QuestionHtml::fitPictures), the sizes learnt so
    // far filling in the missing ones; starts learning the sizes of the others. revision is only
    // there for the binding.
    Q_INVOKABLE QString fit(const QString &html, qreal width, int revision = 0);

    // The own size of the picture at src when known (an invalid size: it could not be read).
    std::optional<QSize> known(const QString &src) const;
    // Starts learning it unless known or under way.
    void learn(const QString &src);

signals:
    void revisionChanged();

private:
    PictureSizes() = default;
    void store(const QString &src, QSize size);

    QHash<QString, QSize> m_sizes;
    QSet<QString> m_pending;
    QNetworkAccessManager *m_network = nullptr;
    int m_revision = 0;
    bool m_bumpQueued = false;
};
