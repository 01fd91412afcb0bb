/*
 * Fetches a sign-in QR code, shows it as a data: URL and polls for its confirmation. A successful
 * fetchCode calls startPolling, which arms the timer; the timeout goes through poll to runPoll,
 * which arms the timer again, signs in or fetches a new code. The coroutines are static and hold
 * the state through a QPointer, as the view may be removed while they are suspended. m_generation
 * ties a poll or fetch to the code it was started for.
 */
#include "app/login/qrcode_login_state.h"

#include "app/login/login_poll_schedule.h"
#include "app/login/url_launcher.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <cmath>

namespace {
const char *const kQrcodeFailed = "二维码获取失败，请联系客服处理";
} // namespace

QrcodeLoginState::QrcodeLoginState(QObject *parent)
    : QrcodeLoginState(std::make_shared<LoginHandler>(), {}, parent)
{
}

QrcodeLoginState::QrcodeLoginState(std::shared_ptr<LoginHandler> handler, std::shared_ptr<const AppContext> context,
                                   QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_context(std::move(context))
{
    // Single shot, because the wait changes with the count and the next one starts only after an
    // answer, so a slow answer does not let polls pile up.
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &QrcodeLoginState::poll);
}

QrcodeLoginState::~QrcodeLoginState()
{
    m_pollTimer.stop();
}

void QrcodeLoginState::componentComplete()
{
    start();
}

void QrcodeLoginState::start()
{
    // Repeated calls fetch nothing; a new code then comes from refresh().
    if (m_started)
        return;
    m_started = true;
    Unawaited::start(fetchCode(this, m_handler), QStringLiteral("Login QR code"), QString::fromUtf8(kQrcodeFailed));
}

void QrcodeLoginState::refresh()
{
    // Keeps a later start() from fetching once more.
    m_started = true;
    // fetchCode leaves the timer alone. An old poll firing during the fetch would carry the new
    // generation and pass for a poll of the new code.
    m_pollTimer.stop();
    Unawaited::start(fetchCode(this, m_handler), QStringLiteral("Login QR code"), QString::fromUtf8(kQrcodeFailed));
}

void QrcodeLoginState::openPrivacyPolicy() { m_context.get(this).urls->open(LoginLinks::privacyPolicyUrl()); }
void QrcodeLoginState::openUserAgreement() { m_context.get(this).urls->open(LoginLinks::userAgreementUrl()); }

std::optional<QString> QrcodeLoginState::imageDataUrl(const QString &base64)
{
    QString text = base64.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^data:[^,]*;base64,"));
    text.remove(prefix);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The decoder below aborts on characters outside the Base64 alphabet, and this same text goes
    // into the returned URL.
    text.remove(space);
    if (text.isEmpty())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QBuffer buffer(&decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before read(), since the reader may report no format once the picture has been
    // consumed.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull() || format.isEmpty())
        return std::nullopt;
    // The type comes from the bytes, not from the prefix removed above: PNG data gives
    // "data:image/png;base64," and the text.
    return QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format)) + text;
}

void QrcodeLoginState::setConfirming(bool on)
{
    if (m_confirming == on)
        return;
    m_confirming = on;
    emit confirmingChanged();
}

void QrcodeLoginState::setFetchFailed(bool on)
{
    if (m_fetchFailed == on)
        return;
    m_fetchFailed = on;
    emit fetchFailedChanged();
}

void QrcodeLoginState::setExpired(bool on)
{
    if (m_expired == on)
        return;
    m_expired = on;
    emit expiredChanged();
}

QCoro::Task<void> QrcodeLoginState::fetchCode(QPointer<QrcodeLoginState> self, std::shared_ptr<LoginHandler> handler)
{
    quint64 generation = 0;
    if (self) {
        // Raised before the first suspension. If a refresh raises it from 1 to 2 during a fetch,
        // the older fetch resumes holding 1 and gives up.
        generation = ++self->m_generation;
        self->setFetchFailed(false);
    }
    std::optional<QString> base64;
    try {
        auto fetch = handler->getLoginQrcode();
        base64 = co_await std::move(fetch);
    } catch (const std::exception &e) {
        // Failed like a refused fetch: the toast and the offer of a new try below.
        qDebug() << "Login QR code: the fetch failed:" << e.what();
    }
    const std::optional<QString> source = base64 ? imageDataUrl(*base64) : std::nullopt;
    if (base64 && !source)
        qDebug() << "Login QR code: the service sent no readable picture";

    // Tested before the picture and the toast, so an outdated fetch changes neither. With the view
    // gone, a failure still reaches the toast.
    if (self && self->m_generation != generation)
        co_return; // a newer request for a code is under way
    if (self) {
        // A failed fetch clears the old code as well.
        const QString shown = source.value_or(QString());
        if (self->m_imageSource != shown) {
            self->m_imageSource = shown;
            emit self->imageSourceChanged();
        }
    }
    if (!source) {
        ToastManager::show(QString::fromUtf8(kQrcodeFailed));
        if (self) {
            // Not a dead end: the square offers a new try.
            self->setFetchFailed(true);
            emit self->codeFetched(false);
        }
        co_return;
    }
    if (!self)
        co_return; // the view was removed: the code is neither shown nor polled
    // startPolling counts on from here, so the new code gets the full schedule.
    if (self->m_pollCount != 0) {
        self->m_pollCount = 0;
        emit self->pollCountChanged();
    }
    self->setExpired(false);
    emit self->codeFetched(true);
    self->startPolling();
}

void QrcodeLoginState::startPolling()
{
    // Raised before the delay is looked up: the first call waits for count 1, 3000 ms, and the
    // call that reaches 30 gets no delay and expires the code.
    ++m_pollCount;
    const std::optional<int> delay = LoginPollSchedule::delayMs(m_pollCount);
    if (!delay) {
        m_pollTimer.stop();
        emit pollCountChanged();
        setExpired(true);
        return;
    }
    // A scale set by setDelayScale wins over the context's: 3000 ms at 0.001 becomes 3 ms.
    m_pollTimer.start(int(std::lround(*delay * m_delayScale.value_or(m_context.get(this).timings.loginPollScale))));
    // Emitted once the timer is armed, so a listener already reads the new pending delay.
    emit pollCountChanged();
}

void QrcodeLoginState::poll()
{
    // The generation is taken at the timeout, before the request goes out, so a code fetched
    // meanwhile makes the answer outdated.
    Unawaited::start(runPoll(this, m_handler, m_generation), QStringLiteral("Login poll"), QStringLiteral("登录失败，请重新扫码登录"));
}

QCoro::Task<void> QrcodeLoginState::runPoll(QPointer<QrcodeLoginState> self, std::shared_ptr<LoginHandler> handler,
                                            quint64 generation)
{
    const std::optional<int> status = co_await handler->verifyLoginStatus();
    if (self) {
        if (self->m_generation != generation)
            co_return; // the answer is about a code no longer shown
        emit self->polled(status);
    }
    if (!status) {
        if (self)
            self->m_pollTimer.stop();
        co_await fetchCode(self, handler);
        co_return;
    }
    // Status 1 leads to the sign-in even if the view is gone; the shared pointer keeps the handler
    // alive for it.
    if (*status == 1) {
        if (self) {
            self->m_pollTimer.stop();
            self->setConfirming(true);
        }
        const bool signedIn = co_await handler->handleQrcodeLogin();
        // Tested again because the view may have been removed during the sign-in.
        if (self)
            self->setConfirming(false);
        if (!signedIn)
            co_await fetchCode(self, handler);
        co_return;
    }
    // A status other than 1 keeps the same code and waits for the next poll.
    if (self)
        self->startPolling();
}
