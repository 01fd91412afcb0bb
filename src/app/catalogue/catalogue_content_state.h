#pragma once
// The state behind a catalogue page's content view: built once with the page, handed the
// current category id by the page frame (a binding to TabBarController.currCategoryId), it
// survives category changes and reloads only when the id really changes.
//
// Loading: once when the view is complete (property assignments before that only store), or,
// for route-aware views (route set), from the route observer's immediate "pushed" notice, and
// then again each time a page above the route closes, and by every view after the user's
// records were cleared (AppState::recordsCleared). A load that a newer one superseded is
// dropped: load() receives a ticket and checks isCurrent(ticket) after every await.
// Starting runs goes through starter(), whose busy flag ignores a second start.
//
// Failure: a load that throws (a bank statement the file cannot answer, say) is no empty
// result: the view shows loadFailureText ("加载失败") with a button that calls retry(), until the
// next load starts. The error is logged once per failed load.
#include "catalogue/run_starter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>

class RouteObserver;

class CatalogueContentState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    // The category the view shows.
    Q_PROPERTY(int categoryId READ categoryIdInt WRITE setCategoryIdInt NOTIFY categoryIdChanged)
    // The view's own route; set it to make the view route-aware (before it is complete).
    Q_PROPERTY(QString route READ route WRITE setRoute NOTIFY routeChanged)
    // A load of the current generation is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // A run is being started (clicks are ignored meanwhile).
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    // The newest load failed: the view shows loadFailureText and a retry button in place of its
    // content (or of its placeholders).
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(QString loadFailureText READ loadFailureText CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)

public:
    explicit CatalogueContentState(QObject *parent = nullptr);
    ~CatalogueContentState() override;

    qint64 categoryId() const { return m_categoryId; }
    void setCategoryId(qint64 id);
    int categoryIdInt() const { return int(m_categoryId); }
    void setCategoryIdInt(int id) { setCategoryId(id); }
    QString route() const { return m_route; }
    void setRoute(const QString &route);
    bool loading() const { return m_loading; }
    bool starting() const { return m_starter.busy(); }
    bool isActive() const { return m_active; }
    bool loadFailed() const { return m_failed; }
    static QString loadFailureText(); // "加载失败"
    static QString retryText();   // "重新加载"

    // The observer route-aware views subscribe to; default RouteObserver::instance().
    void setRouteObserver(RouteObserver *observer) { m_observer = observer; }
    RunStarter &starter() { return m_starter; }

    void classBegin() override {}
    void componentComplete() override { activate(); }
    // The first load (or the subscription that makes it). QML calls it through
    // componentComplete; C++ owners call it once themselves. Later calls do nothing.
    void activate();

    // Starts a new load of the current category (superseding one that runs).
    Q_INVOKABLE void reload();
    // The failure view's button: loads again.
    Q_INVOKABLE void retry() { reload(); }
    // The task of the newest load, for callers that want to await it.
    QCoro::Task<void> reloadAndWait();

    // Loads started so far (the first load is 1).
    int loadGeneration() const { return m_generation; }

signals:
    void categoryIdChanged();
    void routeChanged();
    void loadingChanged();
    void startingChanged();
    void loadFailedChanged();
    // A load has stored its result (not emitted for a dropped load).
    void loaded();

protected:
    // Loads the content of categoryId. After each await: return at once unless
    // isCurrent(ticket) (the state may also be gone: guard with a QPointer first).
    virtual QCoro::Task<void> load(qint64 categoryId, int ticket);
    bool isCurrent(int ticket) const { return ticket == m_generation; }
    // For load(): marks the end of the current load and emits loaded().
    void finishLoad(int ticket);
    // Whether a load of categoryId reads again what the last finished load showed (the user came
    // back, or the records changed): its lists then change in place, so that the views keep the
    // user's place in them. False for the first load and after a change of category.
    bool reloadsShown(qint64 categoryId) const { return m_shownCategoryId == categoryId && categoryId != 0; }
    // For loaders that go on after a part of the load failed: the view shows the failure (when
    // the ticket is still current) and the error is logged.
    void failLoad(int ticket, const QString &what, const std::exception &e);
    // For parts of the content that load again on their own (a list in another mode): the
    // failure shown goes while they do.
    void setFailed(bool on);

private:
    QCoro::Task<void> runLoad(int ticket);
    void setLoading(bool on);

    qint64 m_categoryId = 0;
    qint64 m_shownCategoryId = 0; // the category of the last finished load
    QString m_route;
    bool m_active = false;
    bool m_loading = false;
    bool m_failed = false;
    int m_generation = 0;
    int m_subscription = 0;
    RouteObserver *m_observer = nullptr;
    RunStarter m_starter;
};
