#pragma once
// The high-frequency sets of a category ("考点必刷"): a card per stored set with the progress of
// its run; starts or continues the run, shows a finished run's report, and restarts a finished
// set under a new run id. Placeholders show while a load outlasts 300 ms (and from creation to
// the first load's end). The cards keep the figures of their last load when the user comes back.
#include "app/quality/quality_set_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QualityWidgetState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int categoryId READ categoryId WRITE setCategoryId NOTIFY categoryIdChanged)
    Q_PROPERTY(QualitySetModel *sets READ sets CONSTANT)
    // False: the three shimmering placeholder cards show in place of the sets.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit QualityWidgetState(QObject *parent = nullptr);

    int categoryId() const { return int(m_categoryId); }
    void setCategoryId(int id);
    QualitySetModel *sets() { return &m_model; }
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void reload();
    // "开始练习" / "继续练习" / "重新练习" of a card.
    Q_INVOKABLE void practise(int row);
    // "查看报告" of a finished card.
    Q_INVOKABLE void showReport(int row);

    // The delay before the placeholders replace the cards of an earlier load (300 ms).
    void setPlaceholderDelay(int ms) { m_placeholderDelayMs = ms; }
    // The run ids of restarted sets (tests).
    void setUuidSource(std::function<QString()> source) { m_uuidSource = std::move(source); }

    static QString failureText(); // "题目载入异常，请联系客服"

signals:
    void categoryIdChanged();
    void loadedChanged();
    void busyChanged();
    void loadFinished();
    void startFinished(bool entered);

private:
    static QCoro::Task<void> load(QPointer<QualityWidgetState> self, qint64 categoryId, quint64 generation);
    static QCoro::Task<void> runPractise(QPointer<QualityWidgetState> self, QualityData set, qint64 categoryId);
    static QCoro::Task<void> runReport(QPointer<QualityWidgetState> self, QString uuid, qint64 categoryId);
    bool beginStart();
    void endStart(bool entered);
    void setLoaded(bool on);
    QString newUuid() const;

    QualitySetModel m_model;
    QTimer m_placeholderTimer;
    int m_placeholderDelayMs = 300;
    std::function<QString()> m_uuidSource;
    qint64 m_categoryId = 0;
    bool m_complete = false;
    bool m_loaded = false;
    bool m_busy = false;
    quint64 m_generation = 0;
};
