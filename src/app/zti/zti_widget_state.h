#pragma once
// The past papers of a category: a card per paper with its practise button (practice, resumed,
// restarted once every question was answered) and "考试模式" (a timed exam from the first
// question). Loads when complete and when the category id changes; the cards keep the figures
// of their last load when the user comes back from a run.
#include "app/zti/zti_paper_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class ZtiWidgetState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int categoryId READ categoryId WRITE setCategoryId NOTIFY categoryIdChanged)
    // The paper cards, in list order (newest year first).
    Q_PROPERTY(ZtiPaperModel *papers READ papers CONSTANT)
    // A start is running (its taps are ignored meanwhile).
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ZtiWidgetState(QObject *parent = nullptr);

    int categoryId() const { return int(m_categoryId); }
    void setCategoryId(int id);
    ZtiPaperModel *papers() { return &m_model; }
    bool busy() const { return m_busy; }

    void classBegin() override {}
    void componentComplete() override;

    // Loads the papers again (also what a category change does).
    Q_INVOKABLE void reload();
    // The practise button of a card.
    Q_INVOKABLE void practise(int row);
    // "考试模式" of a card.
    Q_INVOKABLE void startExam(int row);

    static QString resumeKey(qint64 paperId); // "zti_" + paper id
    static QString failureText();             // "试题载入失败，请联系客服"

signals:
    void categoryIdChanged();
    void busyChanged();
    void loaded();
    // A start ended (entered or not); for tests and the log.
    void startFinished(bool entered);

private:
    static QCoro::Task<void> load(QPointer<ZtiWidgetState> self, qint64 categoryId, quint64 generation);
    static QCoro::Task<void> runPractise(QPointer<ZtiWidgetState> self, PaperListData paper, qint64 categoryId);
    static QCoro::Task<void> runExam(QPointer<ZtiWidgetState> self, PaperListData paper, qint64 categoryId);
    bool beginStart();
    void endStart(bool entered);

    ZtiPaperModel m_model;
    qint64 m_categoryId = 0;
    bool m_complete = false;
    bool m_busy = false;
    quint64 m_generation = 0;
};
