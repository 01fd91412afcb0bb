#pragma once
// The top-error view of a category ("高频错题"): the set's size, the user's error rate on it,
// the answered count and the set time; starts, continues or restarts the set (type 11), takes
// the service's newest set ("更新 >", asking first when it differs) and opens the feedback page.
// It loads when shown, on a category change and each time a page above it closes; a set the user
// took ("立即更新") or that was fetched while no run was stored is shown across those loads until
// a run of it is stored or the category changes.
#include "app/catalogue/catalogue_content_state.h"
#include "app/startup/app_context.h"
#include "catalogue/special/top_error_set.h"
#include "core/ui/basic_dialog.h"
#include "core/util/clock.h"
#include "core/nav/route_names.h"

#include <QDateTime>
#include <functional>
#include <optional>

class TopErrorWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY changed)
    Q_PROPERTY(int errorRate READ errorRate NOTIFY changed)
    Q_PROPERTY(int answeredCount READ answeredCount NOTIFY changed)
    Q_PROPERTY(QString createdAtText READ createdAtText NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    // QML's: the service requests of the engine's context.
    explicit TopErrorWidgetState(QObject *parent = nullptr);
    // context->special fetches the service's set.
    explicit TopErrorWidgetState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    QString title() const;
    int questionCount() const { return int(m_questionIds.size()); }
    int errorRate() const { return m_errorRate; }
    int answeredCount() const { return int(m_historyList.size()); }
    QString createdAtText() const;
    QString buttonText() const;
    bool isContinue() const { return !m_historyList.isEmpty(); }
    bool isComplete() const { return m_historyList.size() >= m_questionIds.size(); }

    const QList<qint64> &questionIds() const { return m_questionIds; }
    const QString &uuid() const { return m_uuid; }
    std::optional<QDateTime> createdAt() const { return m_createdAt; }

    // "更新 >".
    Q_INVOKABLE void update();
    // "开始练习" / "继续练习" / "重新练习".
    Q_INVOKABLE void practise();
    // "问题反馈".
    Q_INVOKABLE void openFeedback();

    QCoro::Task<void> fetchNew(bool isShowDialog = false);
    QCoro::Task<void> afterFetch();
    QCoro::Task<RunStarter::Outcome> handleTap();

    static inline const QString pageRoute = RouteNames::topError;

    // The clock of the set time (tests).
    void setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }

signals:
    void changed();
    void startFinished(RunStarter::Outcome outcome);

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    QDateTime now() const;
    static QCoro::Task<void> askUpdate(QPointer<TopErrorWidgetState> self, ConfirmDialogArgs args, QList<qint64> ids,
                                       qint64 categoryId, int setGeneration);
    void takeSet(QList<qint64> ids);

    // Shows the kept set (m_chosen).
    void showChosen();

    // A set the store does not hold yet: an accepted update, or a fetch while no run was stored.
    struct ChosenSet
    {
        qint64 categoryId = 0;
        QList<qint64> ids;
        QDateTime createdAt;
    };

    AppContextLink m_context;
    std::optional<ChosenSet> m_chosen;
    QList<qint64> m_questionIds;
    QList<History> m_historyList;
    int m_errorRate = 0;
    QString m_uuid;
    std::optional<QDateTime> m_createdAt;
    std::shared_ptr<const Clock> m_clock;
    int m_setGeneration = 0; // changes whenever another set is shown
};
