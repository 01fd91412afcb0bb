#pragma once
// The one connection to the question bank of the signed-in user's exam, and the download,
// decoding and installation of a newer build of it.
//
// The bank is "questions_<examId>.db" in the documents folder, opened read-only. The download of
// the installed bank is kept as "question_<examId>.db.gz" beside it (gzip, or Base64 text of its
// AES-256-ECB ciphertext); a new download replaces it once its bank is installed. An install
// decodes into a temporary file, checks it, and only then closes the
// open bank and renames the new file over it: a failed download or a damaged file leaves the
// old bank, its recorded build and the open connection as they were.
#include "bank/file/bank_account_link.h"
#include "bank/file/bank_archive.h"
#include "bank/file/bank_error.h"
#include "bank/file/bank_handle.h"
#include "bank/file/question_version_data.h"
#include "core/net/bare_http.h"
#include "core/sqlite.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

class QuestionDatabaseProvider : public QObject
{
    Q_OBJECT
public:
    // (done, total); total is -1 while the download's size is unknown.
    using ProgressCallback = std::function<void(int done, int total)>;

    // Fault tests: called at "decoding" (on the decoding thread, once the first bytes of the new
    // file are written), "replacing" (the old bank closed, the new file not renamed yet) and
    // "renamed" (the new file in place, its build not recorded yet) and "recorded" (the build
    // recorded, the bank not reopened and no clear asked yet).
    using FaultHook = BankArchive::FaultHook;
    // Fault tests: the rename that puts the new file in place.
    using Renamer = std::function<std::error_code(const QString &from, const QString &to)>;
    // How installs of a provider made for a fault test fail; empty members: they do not.
    struct Faults
    {
        FaultHook hook;
        Renamer renamer; // empty: the file system's rename
    };

    // link: what the bank asks of the account; none stands for FixedExamLink() (no exam signed
    // in). The application's provider is db(); tests may make their own.
    explicit QuestionDatabaseProvider(std::shared_ptr<BankAccountLink> link = {}, Faults faults = {});

    // The application's provider; the account links itself once at start-up (linkAccount).
    static QuestionDatabaseProvider &db();
    void linkAccount(std::shared_ptr<BankAccountLink> link);

    // (Re)opens the bank of the signed-in user's exam, downloading it first when the file is
    // missing. Answers the open bank, or nullptr when there is no version record to download
    // (a toast says so). Download and install failures are thrown (BankError). A clear that an
    // installed update called for and that is still owed is asked again once the bank is open.
    QCoro::Task<SqliteDatabase *> getDatabaseInstance();

    // The open bank, nullptr when none is open or while the file is being replaced. The pointer
    // is valid only until the next co_await; across one, keep a BankHandle (handle(), acquire()).
    SqliteDatabase *database() const { return m_replacing || !m_db ? nullptr : &m_db->db; }
    // The open bank; opens it when none is open. Throws BankError when there is none to
    // open, and at once while the file is being replaced. Valid until the next co_await.
    QCoro::Task<SqliteDatabase *> requireDatabase();
    // A checked handle of the open bank (empty when none is open or while it is replaced).
    BankHandle handle() const { return m_replacing || !m_db ? BankHandle() : BankHandle(m_db); }
    // requireDatabase() as a handle: opens the bank when none is open; throws BankError.
    QCoro::Task<BankHandle> acquire();
    // The exam whose bank is open.
    std::optional<qint64> openExamId() const { return m_db ? m_openExam : std::nullopt; }
    // Counts the bank's openings; a handle of an older one is no longer current.
    quint64 generation() const { return m_generation; }

    // Downloads, decodes and installs the bank of data.examId, then reopens it. progress sees
    // floor(received * 0.9) against the download's size, then 91..99 of 100 from a ticker while
    // the file is decoded, checked and opened, then (100, 100). Throws BankError on failure.
    QCoro::Task<void> downloadDatabaseFile(QuestionVersionData data, ProgressCallback progress = {});

    // The install without the download: archivePath holds the file as the service sent it.
    QCoro::Task<void> installArchive(QuestionVersionData data, QString archivePath, ProgressCallback progress = {});

    // Clears the user's records of the exam's categories on the service and locally. Until the
    // service has answered the clear with code 0 it stays owed (BankPrefKeys::clearOwed) and
    // every later getDatabaseInstance() of the exam asks it again.
    QCoro::Task<void> clearHistoryData(qint64 examId);

    // Closes the open bank (if any).
    void closeDatabase();

    bool isInstalling() const { return m_installing; }
    bool isReplacing() const { return m_replacing; }

    static QString bankPath(qint64 examId);     // documents/questions_<id>.db
    static QString archivePath(qint64 examId);  // documents/question_<id>.db.gz
    static QString buildPrefKey(qint64 examId); // "question_version_<id>_v2"
    static QString encryptedPrefKey(qint64 examId);

    // Removes what a download cut short left in the documents folder: that of examId, or of
    // every exam. Start-up calls it once; every download does for its own exam first.
    static void removeStaleDownloads(std::optional<qint64> examId = std::nullopt);

    // Where the downloads' connections go (tests serve every host from the local stand-in).
    void setNetworkRouter(BareRouter router)
    {
        m_router = std::move(router);
        delete m_nam;
        m_nam = nullptr;
    }

    // Injectable timings (tests use short ones).
    void setTickerInterval(int ms) { m_tickerMs = ms; }
    void setDownloadInactivityTimeout(int ms) { m_inactivityMs = ms; }

signals:
    void opened(qint64 examId);
    void closed();
    void installingChanged(bool installing);
    void replacingChanged(bool replacing);

private:
    QCoro::Task<void> download(const QString &url, const QString &target, ProgressCallback progress);
    // The install; keepAs, when given, is where the archive goes once the bank is in place.
    QCoro::Task<void> installFrom(QuestionVersionData data, QString archive, ProgressCallback progress, QString keepAs);
    // getDatabaseInstance(); an install's own reopen leaves an owed clear to the install.
    QCoro::Task<SqliteDatabase *> open(bool askOwedClear);
    // clearHistoryData(); without localStepsAnyway nothing local changes unless the service
    // cleared the records.
    QCoro::Task<void> clear(qint64 examId, bool localStepsAnyway);
    void setReplacing(bool on);
    void setInstalling(bool on);

    void openConnection(const QString &path, qint64 examId);
    std::shared_ptr<BankConnection> m_db;
    quint64 m_generation = 0;
    std::optional<qint64> m_openExam;
    bool m_replacing = false;
    bool m_installing = false;
    int m_tickerMs = 500;
    int m_inactivityMs = 60000;
    QNetworkAccessManager *m_nam = nullptr;
    BareRouter m_router;
    std::shared_ptr<BankAccountLink> m_link;
    const Faults m_faults;
};
