/*
 * Starts a local service and points the process's folders, preferences, transport and snapshot
 * database at it, so sync tests can compare rows on both sides. start() has to succeed before the
 * other methods are used, since they need the running service or the resolvers it installs. After
 * that the current user is a single optional that the session and the user resolver read afresh on
 * each call, so signing in or out, or assigning it directly, switches both together. Rows on
 * either side come back as JSON, for tests to compare.
 */
#pragma once
// A signed-in user against the local service: folders, preferences, token and the user and
// bundle the per-user databases read.
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "devservice_process.h"
#include "progress/legacy/record_database_provider.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress_wiring.h"
#include "progress/sync/snapshot_sync.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

inline const QString kTestBundle = QStringLiteral("com.quorvel.test");

class SyncFixture
{
public:
    using Json = DevServiceProcess::Json;
    DevServiceProcess service;
    QTemporaryDir home;
    // Empty means signed out. The session keeps its address and the resolver captures the fixture,
    // so the fixture must outlive any request or database use that asks for the user.
    std::optional<qint64> user;

    bool start()
    {
        if (!service.start())
            return false;
        // The URL is known only once the service runs, so this follows the start.
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        AppPaths::setRoot(home.path());
        Preferences::resetShared();
        WebApi::timing().retryDelayMs = 10;
        // Requests go out for the test's bundle and user.
        struct Session : WebApiSession
        {
            // A pointer rather than a copy: a later sign-in is seen without installing a new
            // transport.
            const std::optional<qint64> *user;
            QString bundleId() const override { return kTestBundle; }
            std::optional<qint64> userId() const override { return *user; }
        };
        auto session = std::make_shared<Session>();
        session->user = &user;
        testsupport::changeProgressContext(
            [&](ProgressContext &c) { c.transport = std::make_shared<WebApiSnapshotTransport>(session); });
        SnapshotDatabaseProvider::db().setUserIdResolver([this] { return user; });
        SnapshotDatabaseProvider::db().setBundleIdResolver([] { return kTestBundle; });
        return true;
    }

    // Signs user in: a token of the local service in "apiToken".
    void signIn(qint64 id)
    {
        // Quit while `user` still holds the previous id, because the resolver answers with the new
        // one as soon as it is assigned.
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        user = id;
        Json r = service.control("POST", "/__dev/token", Json{{"userId", id}});
        Preferences::shared().setString("apiToken", QString::fromStdString(r["data"]["token"].get<std::string>()));
    }
    void signOut()
    {
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        user.reset();
        Preferences::shared().remove("apiToken");
    }

    Json serviceRows(qint64 id, const QString &table)
    {
        return service.control("GET", QStringLiteral("/__dev/records/rows?user=%1&table=%2").arg(id).arg(table))["data"];
    }
    void seed(qint64 id, const QString &table, const Json &rows)
    {
        service.control("POST", "/__dev/records/seed", Json{{"user", id}, {"table", table.toStdString()}, {"rows", rows}});
    }
    // Rows of the local snapshot, "SELECT <cols> FROM <table> ORDER BY ..." as JSON maps.
    Json localRows(const QString &sql)
    {
        Json out = Json::array();
        auto st = SnapshotDatabaseProvider::db().database().prepare(sql);
        while (st.step()) {
            Json row = Json::object();
            for (int i = 0; i < st.columnCount(); ++i) {
                const QVariant v = st.value(i);
                const std::string name = st.columnName(i).toStdString();
                // NULL is tested first so it stays a JSON null; types other than integer and
                // double end up as text.
                if (v.isNull())
                    row[name] = nullptr;
                else if (v.typeId() == QMetaType::LongLong)
                    row[name] = v.toLongLong();
                else if (v.typeId() == QMetaType::Double)
                    row[name] = v.toDouble();
                else
                    row[name] = v.toString().toStdString();
            }
            out.push_back(row);
        }
        return out;
    }
    qint64 localCount(const QString &table)
    {
        return SnapshotDatabaseProvider::db().database().scalar("SELECT count(*) FROM " + table)->toLongLong();
    }
    QStringList pathsRequested()
    {
        QStringList out;
        // An entry without a path gives an empty string, so the list keeps one item per request,
        // in order.
        for (const auto &r : service.requests())
            out << QString::fromStdString(r.value("path", std::string())).remove("/api/");
        return out;
    }
    // The topic and error flag are derived: dataId 3 with result 0 gives topic_id 30 and is_error
    // 1.
    static Json answerRow(const std::string &uuid, qint64 dataId, int result = 1, const std::string &updated = {})
    {
        Json row = {{"uuid", uuid}, {"topic_id", dataId * 10}, {"data_id", dataId}, {"result", result}, {"type", 0},
                    {"category_id", 3}, {"paper_type", 2}, {"is_history", 1}, {"is_error", result ? 0 : 1},
                    {"bundle_id", kTestBundle.toStdString()}, {"created_at", "2024-05-01 10:00:00"}};
        // With no stamp given the member is left out altogether, not sent as an empty string.
        if (!updated.empty())
            row["updated_at"] = updated;
        return row;
    }
};
