#pragma once
// State and actions of the question-bank update dialog's body (qml/bank/QuestionDownloader.qml):
// what the new build brings, the progress bar and its texts, the install, a retry after a
// failed install, and the close button.
#include "app/startup/app_context.h"
#include "bank/file/question_database_provider.h"
#include "bank/file/question_version_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QuestionDownloaderState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The version record as JSON text (what the dialog opener passes).
    Q_PROPERTY(QString recordJson READ recordJson WRITE setRecordJson NOTIFY recordChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY recordChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY recordChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY recordChanged)
    Q_PROPERTY(QString releaseTips READ releaseTips NOTIFY recordChanged)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY recordChanged)
    Q_PROPERTY(QString chapterBox READ chapterBox NOTIFY recordChanged) // empty: not shown
    Q_PROPERTY(QString ztiBox READ ztiBox NOTIFY recordChanged)         // empty: not shown
    Q_PROPERTY(bool forceUpdate READ forceUpdate NOTIFY recordChanged)

    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)     // 0..100, 0 before the start
    Q_PROPERTY(double fillRatio READ fillRatio NOTIFY stateChanged)   // 0..1 of the bar's width
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY stateChanged)
    Q_PROPERTY(QString barText READ barText NOTIFY stateChanged)
    Q_PROPERTY(bool barEnabled READ barEnabled NOTIFY stateChanged)   // full colour and tappable
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    Q_PROPERTY(bool closeVisible READ closeVisible NOTIFY closeVisibleChanged)

public:
    using Installer = std::function<QCoro::Task<void>(QuestionVersionData, QuestionDatabaseProvider::ProgressCallback)>;

    // QML's: the dialog layer of the engine's context.
    explicit QuestionDownloaderState(QObject *parent = nullptr);
    // context: the dialog layer the close button and the finished install close the dialog in.
    explicit QuestionDownloaderState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    QString recordJson() const { return m_recordJson; }
    void setRecordJson(const QString &json);
    bool valid() const { return m_record.has_value(); }
    QString title() const { return QStringLiteral("新题库更新"); }
    bool hasReleaseNotes() const { return m_record && !m_record->releaseNotes.isEmpty(); }
    QString releaseNotes() const { return m_record ? m_record->releaseNotes : QString(); }
    QString releaseTips() const { return m_record ? m_record->releaseTips : QString(); }
    QString dateLine() const;
    QString chapterBox() const;
    QString ztiBox() const;
    bool forceUpdate() const { return m_record && m_record->forceUpdate; }

    bool hasProgress() const { return m_progress.has_value(); }
    double progress() const { return m_progress.value_or(0.0); }
    double fillRatio() const { return m_progress ? qBound(0.0, *m_progress / 100.0, 1.0) : 0.0; }
    QString buttonText() const { return m_buttonText; }
    QString barText() const;
    bool barEnabled() const { return !m_installing && !m_finished && m_record.has_value(); }
    bool finished() const { return m_finished; }
    bool failed() const { return !m_failureText.isEmpty(); }
    QString failureText() const { return m_failureText; }
    bool closeVisible() const;

    // The tap on the bar: starts the install (again, after a failure); does nothing while one runs.
    Q_INVOKABLE void start();
    // The close button: closes the dialog with the result false; the install, if any, goes on.
    Q_INVOKABLE void close();

    // Tests replace the install and shorten the pause before the dialog closes.
    void setInstaller(Installer installer) { m_installer = std::move(installer); }
    void setDoneDelay(int ms) { m_doneDelayMs = ms; }

    // The callback's rule: a total of -1 is ignored, otherwise the progress is done / total * 100.
    void applyProgress(int done, int total);

signals:
    void recordChanged();
    void stateChanged();
    void closeVisibleChanged();

private:
    // overlays: where the dialog is closed once the install is done (the state may be gone by then).
    static QCoro::Task<void> runInstall(QPointer<QuestionDownloaderState> self, QuestionVersionData record,
                                        Installer installer, int doneDelayMs, OverlayManager *overlays);

    QString m_recordJson;
    std::optional<QuestionVersionData> m_record;
    std::optional<double> m_progress;
    QString m_buttonText = QStringLiteral("立即更新");
    bool m_installing = false;
    bool m_finished = false;
    QString m_failureText;
    AppContextLink m_context;
    Installer m_installer;
    int m_doneDelayMs = 1000;
};
