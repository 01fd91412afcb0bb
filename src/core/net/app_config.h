#pragma once
// The fixed settings of the application, in one place: service hosts, the partner calendar
// service, the default bundle id, the object-storage values and the prefix of the question-bank key.
//
// Built-in values are the production ones (HTTPS). QUORVEL_SERVICE_URL and QUORVEL_PARTNER_URL
// override the two base URLs; an override is accepted when it is https, or http to 127.0.0.1
// (the local stand-in service); any other override is ignored with a warning.
#include <QString>
#include <QUrl>

struct AppConfig
{
    // "https://host[:port]" of the question-bank service, without a trailing slash.
    static QString serviceHost();
    // serviceHost() + "/api/"
    static QString serviceBaseUrl();
    // Base URL of the partner exam-calendar service, with a trailing "/".
    static QString partnerBaseUrl();
    static QString partnerAppId();
    // The bundle id sent while the sign-in has given none.
    static QString defaultBundleId();
    // The 6-character prefix from which the question-bank key is derived.
    static QString bankKeyPrefix();

    // Object-storage settings (deployment values; nothing stores or fetches objects). The
    // endpoint and the two keys have no built-in value: QUORVEL_OSS_ENDPOINT,
    // QUORVEL_OSS_ACCESS_KEY_ID, QUORVEL_OSS_ACCESS_KEY_SECRET (empty when unset).
    static QString ossEndpoint();
    static QString ossBucket();
    static QString ossAccessKeySecret();
    static QString ossAccessKeyId();

    // The application identifier as the platform would report it (the bundle id derives from it).
    static QString applicationId();
    // The application's version ("1.0.0" when the application sets none).
    static QString appVersion();

    // True only for plain http to 127.0.0.1 (allowed for the URL overrides).
    static bool allowsPlainHttp(const QUrl &url);
    // True when requests may go to url: https, or plain http that allowsPlainHttp() accepts.
    static bool isAllowedUrl(const QUrl &url);
    // True when url is on one of the service's own hosts: the service host itself, another host
    // of its domain (api.example.com: example.com and *.example.com; example.com: *.example.com;
    // an address: that address only), or the object-storage bucket's host once its endpoint is set. Says nothing of the
    // scheme.
    static bool isOwnHost(const QUrl &url);
    // The one rule for a file fetched from an address the service hands out (the bank file, the
    // pictures of a question, the signed-in user's avatar), for its first address and for every
    // redirect: https to any host, or plain http only to 127.0.0.1 while the service itself is the
    // local stand-in there. Addresses that any user can write (a comment's avatar) are held to
    // isOwnHost() as well.
    static bool mayFetchFile(const QUrl &url);
};
