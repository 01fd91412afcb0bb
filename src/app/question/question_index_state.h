#pragma once
// The state of the question page: the run's mode switch, the exam clock and its pause, the
// counters, the answer card, the automatic-advance switches, previous/next, the favourite
// toggle and error report of the question shown, and the hand-in.
#include "app/question/question_rules.h"
#include "app/startup/app_context.h"
#include "core/json.h"
#include "practice/run/question_handler.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <functional>


// One answer-card item per question of the run, in run order.
class AnswerCardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NumberRole = Qt::UserRole + 1, CircleColorRole, NumberColorRole, ActiveRole };
    struct Item
    {
        QString number;
        QuestionRules::Badge colors;
        bool active = false;
        bool operator==(const Item &) const = default;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setItems(QList<Item> items);
    const QList<Item> &items() const { return m_items; }

private:
    QList<Item> m_items;
};

class QuestionIndexState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *handler READ handlerObject WRITE setHandlerObject NOTIFY handlerChanged)
    Q_PROPERTY(int revision READ revision NOTIFY refreshed)
    Q_PROPERTY(bool showModeSwitch READ showModeSwitch NOTIFY refreshed)
    Q_PROPERTY(bool isRecite READ isRecite NOTIFY refreshed)
    Q_PROPERTY(bool isExam READ isExam NOTIFY refreshed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    // The pause button shows a pause symbol while the clock runs, a play symbol while paused.
    Q_PROPERTY(bool clockRunning READ clockRunning NOTIFY refreshed)
    Q_PROPERTY(bool detailsExpanded READ detailsExpanded NOTIFY refreshed)
    Q_PROPERTY(QString examScoreText READ examScoreText NOTIFY refreshed)
    Q_PROPERTY(QString examTimeText READ examTimeText NOTIFY refreshed)
    Q_PROPERTY(int answeredCount READ answeredCount NOTIFY refreshed)
    Q_PROPERTY(int unansweredCount READ unansweredCount NOTIFY refreshed)
    Q_PROPERTY(int rightCount READ rightCount NOTIFY refreshed)
    Q_PROPERTY(int wrongCount READ wrongCount NOTIFY refreshed)
    Q_PROPERTY(bool showAutoSwitches READ showAutoSwitches NOTIFY refreshed)
    Q_PROPERTY(bool successNext READ successNext NOTIFY refreshed)
    Q_PROPERTY(bool errorNext READ errorNext NOTIFY refreshed)
    Q_PROPERTY(AnswerCardModel *answerCard READ answerCard CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY refreshed)
    Q_PROPERTY(bool showHandIn READ showHandIn NOTIFY refreshed)
    Q_PROPERTY(QString handInText READ handInText NOTIFY refreshed)
    Q_PROPERTY(bool isCollect READ isCollect NOTIFY refreshed)
    Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY refreshed)
    Q_PROPERTY(bool canNext READ canNext NOTIFY refreshed)

public:
    // QML's: the context of the engine that made the page.
    explicit QuestionIndexState(QObject *parent = nullptr);
    // context: the report opener, the exam-paused dialog and the favourites of the page, and the
    // settings that keep the automatic-advance switches.
    explicit QuestionIndexState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);
    ~QuestionIndexState() override;

    QObject *handlerObject() const;
    void setHandlerObject(QObject *handler);
    QuestionHandler *handler() const { return m_handler; }
    void setHandler(QuestionHandler *handler);

    int revision() const { return m_revision; }
    bool showModeSwitch() const;
    bool isRecite() const;
    bool isExam() const;
    QString clockText() const;
    bool clockRunning() const;
    bool detailsExpanded() const { return m_detailsExpanded; }
    QString examScoreText() const;
    QString examTimeText() const;
    int answeredCount() const { return m_counters.answered; }
    int unansweredCount() const { return m_counters.unanswered; }
    int rightCount() const { return m_counters.right; }
    int wrongCount() const { return m_counters.wrong; }
    bool showAutoSwitches() const;
    bool successNext() const;
    bool errorNext() const;
    AnswerCardModel *answerCard() { return &m_card; }
    int currentIndex() const;
    bool showHandIn() const;
    QString handInText() const;
    bool isCollect() const;
    bool canPrevious() const;
    bool canNext() const;

    // Rebuilds counters, card and controls from the run.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setRecite(bool recite);
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // The view's automatic advance: the next question, or the hand-in on the last one.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void selectCard(int index);
    Q_INVOKABLE void toggleFavourite();
    Q_INVOKABLE void reportError();
    Q_INVOKABLE void toggleDetails();
    Q_INVOKABLE void setSuccessNext(bool on);
    Q_INVOKABLE void setErrorNext(bool on);
    // The pause button: stops the clock while the exam-paused dialog is open.
    Q_INVOKABLE void pause();
    Q_INVOKABLE void handIn();

signals:
    void handlerChanged();
    void refreshed();
    void clockChanged();

private:
    void onUsedSecChanged();
    void watchTimer();
    QCoro::Task<void> pauseTask();
    QCoro::Task<void> favouriteTask(qint64 questionId, bool add, Json question);
    // Marks the run's favourites (isCollect) from the store, once per run shown.
    QCoro::Task<void> loadFavourites();

    AppContextLink m_context;
    QPointer<QuestionHandler> m_handler;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_timerConnection;
    int m_revision = 0;
    bool m_detailsExpanded = false;
    bool m_paused = false;
    bool m_timeUpAsked = false;
    RunCounts m_counters;
    // Questions whose star was toggled on this page: the store's answer no longer decides them.
    QSet<qint64> m_toggled;
    AnswerCardModel m_card;
};
