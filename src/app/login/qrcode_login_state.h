#pragma once
// The state of the sign-in page's QR view: the code shown, its poll schedule and expiry.
#include "app/login/login_handler.h"
#include "app/startup/app_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QrcodeLoginState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // "data:image/png;base64,..." of the code shown, empty while there is none (white square).
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY imageSourceChanged)
    Q_PROPERTY(int pollCount READ pollCount NOTIFY pollCountChanged)
    Q_PROPERTY(bool expired READ expired NOTIFY expiredChanged)
    // A confirmed code is being turned into a sign-in.
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    // The last fetch of a code failed (after the toast): "点击刷新" is offered over the square,
    // as for an expired code, until a new fetch starts.
    Q_PROPERTY(bool fetchFailed READ fetchFailed NOTIFY fetchFailedChanged)

public:
    // QML's: the context of the engine, a handler of its own.
    explicit QrcodeLoginState(QObject *parent = nullptr);
    // context: the browser for the links and the poll pace (none: the engine's).
    explicit QrcodeLoginState(std::shared_ptr<LoginHandler> handler,
                              std::shared_ptr<const AppContext> context = {}, QObject *parent = nullptr);
    ~QrcodeLoginState() override;

    QString imageSource() const { return m_imageSource; }
    int pollCount() const { return m_pollCount; }
    bool expired() const { return m_expired; }
    bool confirming() const { return m_confirming; }
    bool fetchFailed() const { return m_fetchFailed; }
    bool isPollPending() const { return m_pollTimer.isActive(); }
    // The delay of the poll now pending, in ms (after scaling).
    int pendingPollDelay() const { return m_pollTimer.interval(); }
    LoginHandler &handler() const { return *m_handler; }

    // Multiplies every poll delay in place of the context's pace (tests run the schedule at
    // 1/1000 of its pace).
    void setDelayScale(double scale) { m_delayScale = scale; }

    // QML's view fetches its first code once it is complete; C++ users call start().
    void classBegin() override {}
    void componentComplete() override;

    // Fetches and shows the first code.
    Q_INVOKABLE void start();
    // "点击刷新": cancels the pending poll and fetches a new code.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openUserAgreement();

    // The data: URL of a Base64 picture from the service (a "data:...;base64," prefix and
    // white space are tolerated); none when it is no readable picture.
    static std::optional<QString> imageDataUrl(const QString &base64);

signals:
    void imageSourceChanged();
    void pollCountChanged();
    void expiredChanged();
    void confirmingChanged();
    void fetchFailedChanged();
    // One status poll answered (none: the code is no longer usable).
    void polled(std::optional<int> status);
    // A fetch of a new code ended; ok false after the failure toast.
    void codeFetched(bool ok);

private:
    static QCoro::Task<void> fetchCode(QPointer<QrcodeLoginState> self, std::shared_ptr<LoginHandler> handler);
    static QCoro::Task<void> runPoll(QPointer<QrcodeLoginState> self, std::shared_ptr<LoginHandler> handler,
                                     quint64 generation);
    void startPolling();
    void poll();
    void setConfirming(bool on);
    void setExpired(bool on);
    void setFetchFailed(bool on);

    std::shared_ptr<LoginHandler> m_handler;
    QTimer m_pollTimer;
    QString m_imageSource;
    int m_pollCount = 0;
    bool m_expired = false;
    bool m_confirming = false;
    bool m_fetchFailed = false;
    bool m_started = false;
    AppContextLink m_context;
    std::optional<double> m_delayScale;
    // Raised for every new code: answers for an older code are dropped.
    quint64 m_generation = 0;
};
