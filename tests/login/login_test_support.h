#pragma once
// Doubles shared by the sign-in tests.
#include "app/login/login_handler.h"
#include "app/login/url_launcher.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QUrl>
#include <deque>

// A Base64 PNG as the service sends it.
inline QString samplePngBase64(QColor color = Qt::black)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(color);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// A handler whose service answers are scripted; it counts what was asked.
class ScriptedLoginHandler : public LoginHandler
{
public:
    ScriptedLoginHandler() : LoginHandler([](QString, std::optional<QString>) -> QCoro::Task<bool> { co_return true; }) {}

    std::deque<std::optional<QString>> codes;   // answers of getLoginQrcode; empty: a valid PNG
    std::deque<std::optional<int>> statuses;    // answers of verifyLoginStatus; empty: 0
    std::deque<bool> confirmations;             // answers of handleQrcodeLogin; empty: true
    int codeRequests = 0;
    int statusRequests = 0;
    int confirmRequests = 0;
    QStringList tokensPolled;

    QCoro::Task<std::optional<QString>> getLoginQrcode() override
    {
        ++codeRequests;
        m_loginToken = QStringLiteral("token-%1").arg(codeRequests);
        std::optional<QString> answer = samplePngBase64();
        if (!codes.empty()) {
            answer = codes.front();
            codes.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<int>> verifyLoginStatus() override
    {
        ++statusRequests;
        tokensPolled << m_loginToken.value_or(QString());
        std::optional<int> answer = 0;
        if (!statuses.empty()) {
            answer = statuses.front();
            statuses.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<bool> handleQrcodeLogin() override
    {
        ++confirmRequests;
        bool answer = true;
        if (!confirmations.empty()) {
            answer = confirmations.front();
            confirmations.pop_front();
        }
        co_return answer;
    }
};

class RecordingLauncher : public UrlLauncher
{
public:
    QList<QUrl> opened;
    void open(const QUrl &url) override { opened << url; }
};
