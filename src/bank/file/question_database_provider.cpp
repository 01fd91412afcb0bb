#include "bank/file/question_database_provider.h"

#include "bank/file/bank_archive.h"
#include "bank/file/bank_error.h"
#include "bank/file/bank_key.h"
#include "bank/file/bank_pref_keys.h"
#include "bank/file/bank_service.h"
#include "bank/query/question_queries.h"
#include "core/codec/codec_error.h"
#include "core/net/app_config.h"
#include "core/net/bare_http.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/toast_manager.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <filesystem>
#include <future>

namespace {

constexpr int kMaxRedirects = 3;

// Runs fn when the scope ends, on every path.
template <typename F>
struct ScopeExit
{
    F fn;
    ~ScopeExit() { fn(); }
};
template <typename F>
ScopeExit(F) -> ScopeExit<F>;

void removeSideFiles(const QString &dbPath)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
}

// Decodes and checks on a worker thread; answers the error text, empty when all went well.
QString decodeAndCheck(const QString &archive, const std::optional<QByteArray> &key, const QString &temp,
                       const BankArchive::FaultHook &faultHook)
{
    try {
        BankArchive::decode(archive, key, temp, faultHook);
        // The flush to disk and the check both read the whole file: run them side by side.
        auto flushed = std::async(std::launch::async, [temp] { BankArchive::flushToDisk(temp); });
        try {
            BankArchive::validate(temp);
        } catch (...) {
            flushed.wait();
            throw;
        }
        flushed.get();
        return {};
    } catch (const CodecError &e) {
        return QString::fromUtf8(e.what());
    } catch (const BankError &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

QuestionDatabaseProvider::QuestionDatabaseProvider(std::shared_ptr<BankAccountLink> link, Faults faults)
    : m_link(link ? std::move(link) : std::make_shared<FixedExamLink>()), m_faults(std::move(faults))
{
}

QuestionDatabaseProvider &QuestionDatabaseProvider::db()
{
    static QuestionDatabaseProvider *provider = new QuestionDatabaseProvider; // lives as long as the process
    return *provider;
}

void QuestionDatabaseProvider::linkAccount(std::shared_ptr<BankAccountLink> link)
{
    m_link = link ? std::move(link) : std::make_shared<FixedExamLink>();
}

QString QuestionDatabaseProvider::bankPath(qint64 examId) { return AppPaths::documentFile(BankKey::bankFileName(examId)); }

QString QuestionDatabaseProvider::archivePath(qint64 examId)
{
    return AppPaths::documentFile(QStringLiteral("question_%1.db.gz").arg(examId));
}

void QuestionDatabaseProvider::removeStaleDownloads(std::optional<qint64> examId)
{
    // The download arrives as "question_<id>.db.gz.new" (through a temporary file beside it
    // where the file system cannot write unnamed ones); neither outlives a finished download.
    const QString stem = examId ? QStringLiteral("question_%1.db.gz.new").arg(*examId) : QStringLiteral("question_*.db.gz.new");
    const QDir dir(QFileInfo(archivePath(examId.value_or(0))).absolutePath());
    for (const QString &name : dir.entryList({stem, stem + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (QFile::remove(dir.filePath(name)))
            qDebug().noquote() << "Removed a stale bank download:" << name;
    }
}

QString QuestionDatabaseProvider::buildPrefKey(qint64 examId) { return BankPrefKeys::installedVersion(examId); }

QString QuestionDatabaseProvider::encryptedPrefKey(qint64 examId) { return QStringLiteral("db_file_encrypted_%1").arg(examId); }

void QuestionDatabaseProvider::openConnection(const QString &path, qint64 examId)
{
    auto conn = std::make_shared<BankConnection>();
    // Read on the interface thread only (the install's worker opens a connection of its own),
    // so the connection goes without SQLite's per-call locks.
    conn->db = QuestionQueries::openBank(path);
    // The first chapter tree or set needs the bank's summary: read it meanwhile, off this thread.
    conn->summaryAhead = BankSummary::readAhead(conn->db);
    conn->examId = examId;
    conn->generation = ++m_generation;
    m_db = std::move(conn);
    m_openExam = examId;
}

void QuestionDatabaseProvider::closeDatabase()
{
    if (!m_db)
        return;
    // Closed here, whoever still holds a handle: the file may be renamed over next, which some
    // systems refuse while it is open. The handles see the close and throw on use.
    m_db->closed = true;
    m_db->summaryAhead.reset(); // its connection to the file closes with it
    m_db->db.close();
    m_db.reset();
    m_openExam.reset();
    emit closed();
}

void QuestionDatabaseProvider::setReplacing(bool on)
{
    if (m_replacing == on)
        return;
    m_replacing = on;
    emit replacingChanged(on);
}

void QuestionDatabaseProvider::setInstalling(bool on)
{
    if (m_installing == on)
        return;
    m_installing = on;
    emit installingChanged(on);
}

QCoro::Task<SqliteDatabase *> QuestionDatabaseProvider::getDatabaseInstance() { return open(true); }

QCoro::Task<SqliteDatabase *> QuestionDatabaseProvider::open(bool askOwedClear)
{
    if (m_replacing)
        throw BankError("the question bank is being replaced");
    closeDatabase();

    // The link stays for the whole open, even if start-up links another meanwhile.
    const std::shared_ptr<BankAccountLink> link = m_link;
    const std::optional<qint64> examId = link->userExamId();
    if (!examId)
        throw BankError("no signed-in user to open a question bank for");

    const QString path = bankPath(*examId);
    if (QFile::exists(path)) {
        try {
            openConnection(path, *examId);
        } catch (const SqliteError &e) {
            throw BankError(std::string("the question bank cannot be opened: ") + e.what());
        }
        emit opened(*examId);
        co_await link->initCategory();
        // An update installed earlier whose clear never got through (the process stopped
        // between the two, or the service refused it) asks for it again.
        if (askOwedClear && Preferences::shared().getBool(BankPrefKeys::clearOwed(*examId)).value_or(false)) {
            try {
                co_await clear(*examId, false);
            } catch (const std::exception &e) {
                qDebug().noquote() << "Clearing the records an update called for failed:" << e.what();
            }
        }
        co_return database();
    }

    const std::optional<QuestionVersionData> record = co_await link->fetchVersionRecord(*examId);
    if (!record) {
        ToastManager::show(QString::fromUtf8("网络异常，请重试"));
        co_return nullptr;
    }
    co_await downloadDatabaseFile(*record);
    co_return database();
}

QCoro::Task<SqliteDatabase *> QuestionDatabaseProvider::requireDatabase()
{
    if (m_replacing)
        throw BankError("the question bank is being replaced");
    if (m_db)
        co_return database();
    SqliteDatabase *opened = co_await getDatabaseInstance();
    if (!opened)
        throw BankError("no question bank is open");
    co_return opened;
}

QCoro::Task<BankHandle> QuestionDatabaseProvider::acquire()
{
    co_await requireDatabase();
    BankHandle h = handle();
    // Another switch may have run while this one opened the bank.
    if (!h.isCurrent())
        throw BankError("no question bank is open");
    co_return h;
}

QCoro::Task<void> QuestionDatabaseProvider::download(const QString &url, const QString &target, ProgressCallback progress)
{
    // The first address and every redirect are held to one rule.
    QUrl source(url);
    if (!AppConfig::mayFetchFile(source))
        throw BankError("the bank file address is not accepted: " + source.scheme().toStdString());

    if (!m_nam)
        m_nam = new BareAccessManager(this, m_router);

    // The last good download stays until this one has arrived whole.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw BankError("cannot write the download: " + file.errorString().toStdString());

    for (int redirects = 0;; ++redirects) {
        // A plain request: none of the service client's parameters, headers or retries, and none
        // of the headers the network layer would add (its default user agent among them).
        QNetworkRequest request(source);
        request.setTransferTimeout(m_inactivityMs); // reset whenever bytes arrive
        // Redirects are followed here, each step held to the rule for fetched files.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The file is kept exactly as sent: no transparent decompression of a gzip transfer.
        request.setRawHeader("Accept-Encoding", "identity");

        QNetworkReply *reply = m_nam->get(request);
        // Its handlers hold this step's locals: they go with the step.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) {
            r->disconnect();
            r->deleteLater();
        });
        const auto isRedirect = [reply] { return reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid(); };
        bool writeFailed = false;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &writeFailed, isRedirect] {
            const QByteArray bytes = reply->readAll();
            if (isRedirect())
                return; // the body of a redirect is no part of the file
            if (!writeFailed && file.write(bytes) != bytes.size()) {
                writeFailed = true;
                reply->abort();
            }
        });
        if (progress) {
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [progress, isRedirect](qint64 received, qint64 total) {
                                 if (!isRedirect())
                                     progress(int(std::floor(double(received) * 0.9)), total < 0 ? -1 : int(total));
                             });
        }
        co_await reply;

        if (writeFailed) {
            file.cancelWriting();
            throw BankError("writing the download failed: " + file.errorString().toStdString());
        }
        if (reply->error() != QNetworkReply::NoError) {
            file.cancelWriting();
            throw BankError("the bank download failed: " + reply->errorString().toStdString());
        }
        if (isRedirect()) {
            const QUrl next = source.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            if (!AppConfig::mayFetchFile(next)) {
                file.cancelWriting();
                throw BankError("the bank download is redirected to an address that is not accepted: "
                                + next.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString());
            }
            if (redirects >= kMaxRedirects) {
                file.cancelWriting();
                throw BankError("the bank download is redirected too often");
            }
            source = next;
            continue;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200) {
            file.cancelWriting();
            throw BankError("the bank download failed with HTTP status " + std::to_string(status));
        }
        file.write(reply->readAll());
        const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (expected > 0 && file.size() != expected) {
            file.cancelWriting();
            throw BankError("the bank download is incomplete");
        }
        break;
    }
    if (!file.commit())
        throw BankError("storing the download failed: " + file.errorString().toStdString());
}

QCoro::Task<void> QuestionDatabaseProvider::downloadDatabaseFile(QuestionVersionData data, ProgressCallback progress)
{
    if (m_installing)
        throw BankError("a question bank install is already running");
    setInstalling(true);
    ScopeExit done{[this] { setInstalling(false); }};

    // The download arrives beside the kept archive, which is that of the installed bank: it is
    // replaced only once the new bank is in place, so a complete but unusable file never takes
    // its place.
    const QString archive = archivePath(data.examId);
    const QString incoming = archive + QString::fromUtf8(".new");
    // What a download cut short by the end of the process left behind goes first.
    removeStaleDownloads(data.examId);
    ScopeExit dropIncoming{[incoming] { QFile::remove(incoming); }};
    co_await download(data.sourceUrl(), incoming, progress);
    co_await installFrom(data, incoming, progress, archive);
}

QCoro::Task<void> QuestionDatabaseProvider::installArchive(QuestionVersionData data, QString archive, ProgressCallback progress)
{
    return installFrom(std::move(data), std::move(archive), std::move(progress), QString());
}

QCoro::Task<void> QuestionDatabaseProvider::installFrom(QuestionVersionData data, QString archive, ProgressCallback progress,
                                                       QString keepAs)
{
    const bool encrypted = data.isEncrypted();
    const qint64 examId = data.examId;
    Preferences &prefs = Preferences::shared();
    // A first install on this machine has nothing recorded.
    const std::optional<qint64> installedBefore = prefs.getInt(buildPrefKey(examId));

    // 91..99 of 100 while the file is decoded, checked and opened.
    QTimer ticker;
    int counter = 90;
    ticker.setInterval(m_tickerMs);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticker, &counter, progress] {
        if (counter >= 99) {
            ticker.stop();
            return;
        }
        ++counter;
        if (progress)
            progress(counter, 100);
    });
    ticker.start();
    ScopeExit stopTicker{[&ticker] { ticker.stop(); }};

    const QString target = bankPath(examId);
    const QString temp = target + QString::fromUtf8(".new");
    QFile::remove(temp);
    removeSideFiles(temp);

    std::optional<QByteArray> key;
    if (encrypted)
        key = BankKey::derive(BankService::keyPrefix(), examId);
    QFuture<QString> work = QtConcurrent::run(decodeAndCheck, archive, key, temp, m_faults.hook);
    if (key)
        key->fill('\0');
    const QString error = co_await work;
    if (!error.isEmpty()) {
        QFile::remove(temp);
        removeSideFiles(temp);
        qDebug().noquote() << "Question bank install failed:" << error;
        throw BankError(error.toStdString());
    }

    // Put the checked file in place: close, drop stale side files, rename over the old one.
    setReplacing(true);
    const bool wasOpen = m_db && m_openExam == examId;
    closeDatabase();
    removeSideFiles(target);
    if (m_faults.hook)
        m_faults.hook("replacing");
    std::error_code ec;
    if (m_faults.renamer)
        ec = m_faults.renamer(temp, target);
    else
        std::filesystem::rename(std::filesystem::path(temp.toStdWString()), std::filesystem::path(target.toStdWString()), ec);
    if (ec) {
        QFile::remove(temp);
        setReplacing(false);
        if (wasOpen && QFile::exists(target)) {
            try {
                openConnection(target, examId);
                emit opened(examId);
            } catch (const SqliteError &) {
            }
        }
        throw BankError("the new question bank could not be put in place: " + ec.message());
    }

    if (m_faults.hook)
        m_faults.hook("renamed");
    if (!keepAs.isEmpty()) {
        // The archive of the bank now installed is kept; a failure here costs only the copy.
        std::error_code kept;
        std::filesystem::rename(std::filesystem::path(archive.toStdWString()), std::filesystem::path(keepAs.toStdWString()), kept);
        if (kept)
            qDebug().noquote() << "Keeping the bank's download failed:" << QString::fromStdString(kept.message());
    }
    // Only a lower build installed here before asks for the user's records to be cleared. The
    // clear is recorded as owed before the build is: once the build is recorded no version check
    // offers this update again, and a stop between the two must not drop the clear.
    if (installedBefore && *installedBefore < data.clearHistory)
        prefs.setBool(BankPrefKeys::clearOwed(examId), true);
    prefs.setInt(buildPrefKey(examId), data.buildCode);
    prefs.setBool(encryptedPrefKey(examId), encrypted);
    setReplacing(false);
    if (m_faults.hook)
        m_faults.hook("recorded");

    co_await open(false);

    ticker.stop();
    if (progress)
        progress(100, 100);

    if (prefs.getBool(BankPrefKeys::clearOwed(examId)).value_or(false))
        co_await clearHistoryData(examId);
}

QCoro::Task<void> QuestionDatabaseProvider::clearHistoryData(qint64 examId) { return clear(examId, true); }

QCoro::Task<void> QuestionDatabaseProvider::clear(qint64 examId, bool localStepsAnyway)
{
    const std::shared_ptr<BankAccountLink> link = m_link;
    const std::optional<QList<qint64>> ids = link->examCategoryIds(examId);
    if (!ids) // the exam is not among the user's: asked again once it is
        co_return;
    Preferences &owed = Preferences::shared();
    if (ids->isEmpty()) {
        owed.remove(BankPrefKeys::clearOwed(examId));
        co_return;
    }

    const bool cleared = co_await BankService::clearRecords(*ids);
    // Stays owed until the service has cleared the records; an update's own ask drops the
    // local sets anyway, an ask again does that only with the service's records gone.
    if (!cleared) {
        qDebug().noquote() << "The service did not clear the records of exam" << examId << "- asked again at the next open";
        if (!localStepsAnyway)
            co_return;
    }

    try {
        co_await link->resyncSnapshot();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Snapshot download after a bank update failed:" << e.what();
    }
    Preferences &prefs = Preferences::shared();
    for (qint64 categoryId : *ids) {
        prefs.remove(BankPrefKeys::qualitySets(categoryId));
        try {
            co_await link->dropTopErrorRuns(categoryId);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Dropping top-error runs failed:" << e.what();
        }
    }
    if (cleared)
        owed.remove(BankPrefKeys::clearOwed(examId));
    link->recordsCleared(examId);
}
