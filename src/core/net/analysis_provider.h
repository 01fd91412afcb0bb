#pragma once
// The client's public address as the service reports it, and the bundle id derived from the
// application identifier.
#include <QCoro/QCoroTask>
#include <QString>

class AnalysisProvider
{
public:
    static AnalysisProvider &instance();

    // "0.0.0.0" until the service has answered; then the address with every "." as "_".
    QString ip() const { return m_ip; }

    // GET "qmr_client_ip_b64"; never throws, a failure keeps the address.
    QCoro::Task<void> initInstance();

    // The application identifier with "com.dorvak." replaced by "com.plimb.".
    static QString currBundleId();
    static QString bundleIdFrom(QString applicationId);

    // The address from the reply's data (Base64 of UTF-8 text); nullopt, with the reason, when unusable.
    static std::optional<QString> decodeAddress(const QString &data, QString *error = nullptr);

    void resetForTests() { m_ip = QStringLiteral("0.0.0.0"); }

private:
    AnalysisProvider() = default;
    QString m_ip = QStringLiteral("0.0.0.0");
};
