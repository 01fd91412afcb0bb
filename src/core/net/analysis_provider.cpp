/*
 * Holds one shared object whose address changes only when a lookup succeeds from end to end. The
 * lookup awaits the reply, passes its text to the decoder and stores the result as its last step,
 * so a failure before that leaves the earlier value in place.
 */
#include "core/net/analysis_provider.h"

#include "core/net/app_config.h"
#include "core/net/webapi.h"

#include <QDebug>
#include <QStringDecoder>

AnalysisProvider &AnalysisProvider::instance()
{
    static AnalysisProvider p;
    return p;
}

QString AnalysisProvider::bundleIdFrom(QString applicationId)
{
    return applicationId.replace(QStringLiteral("com.dorvak."), QStringLiteral("com.plimb."));
}

QString AnalysisProvider::currBundleId() { return bundleIdFrom(AppConfig::applicationId()); }

std::optional<QString> AnalysisProvider::decodeAddress(const QString &data, QString *error)
{
    // Strict decoding reports a stray character instead of skipping it. An empty text would decode
    // without error to no bytes, so it is tested separately.
    auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || data.isEmpty()) {
        if (error)
            *error = QStringLiteral("the address is not Base64");
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(*decoded);
    if (utf8.hasError()) {
        if (error)
            *error = QStringLiteral("the address is not UTF-8");
        return std::nullopt;
    }
    return text.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QCoro::Task<void> AnalysisProvider::initInstance()
{
    try {
        Reply r = co_await WebApi().getData(QStringLiteral("qmr_client_ip_b64"));
        // A non-zero code ends the lookup without a log line; the failures thrown below are logged
        // by the handler.
        if (r.code != 0)
            co_return;
        if (!r.data.is_string())
            throw std::runtime_error("the address is not a text");
        QString error;
        auto ip = decodeAddress(QString::fromStdString(r.data.get<std::string>()), &error);
        if (!ip)
            throw std::runtime_error(error.toStdString());
        m_ip = *ip;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Client address lookup failed: " << e.what();
    }
}
