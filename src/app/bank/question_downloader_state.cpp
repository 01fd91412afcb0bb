/*
 * Drives one run of the question-bank update dialog: it parses the version record, derives the
 * texts shown, runs the install and reports its outcome. setRecordJson() has to deliver a usable
 * record before start() does anything. start() hands copies of what the install needs to the
 * coroutine runInstall(), which outlives this object if the dialog goes first and so reaches it
 * only through a QPointer. Progress, failure and success come back as changes to the fields that
 * the bar's getters read, each followed by stateChanged().
 */
#include "app/bank/question_downloader_state.h"

#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"
#include "practice/dialogs/question_dialog.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <cmath>

QuestionDownloaderState::QuestionDownloaderState(QObject *parent) : QuestionDownloaderState(nullptr, parent) {}

QuestionDownloaderState::QuestionDownloaderState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    connect(&QuestionDatabaseProvider::db(), &QuestionDatabaseProvider::replacingChanged, this,
            &QuestionDownloaderState::closeVisibleChanged);
}

void QuestionDownloaderState::setRecordJson(const QString &text)
{
    if (text == m_recordJson)
        return;
    m_recordJson = text;
    // The old record goes before the parse, so text that cannot be used leaves none: valid() turns
    // false and start() does nothing.
    m_record.reset();
    if (auto parsed = json::parse(text)) {
        try {
            m_record = QuestionVersionData::fromMap(*parsed);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Question bank update: unusable version record:" << e.what();
        }
    }
    emit recordChanged();
    // The bar is enabled only with a record, and the close button depends on the record's
    // forceUpdate, so both are announced as well.
    emit stateChanged();
    emit closeVisibleChanged();
}

QString QuestionDownloaderState::dateLine() const
{
    if (!m_record || !m_record->updatedAt.isValid())
        return {};
    const QDate d = m_record->updatedAt.date();
    return QStringLiteral("%1月%2日题库更新").arg(d.month()).arg(d.day());
}

QString QuestionDownloaderState::chapterBox() const
{
    // A count of zero or less gives an empty text, which hides the box.
    if (!m_record || m_record->updatedCountChapter <= 0)
        return {};
    return QStringLiteral("章节%1道题").arg(m_record->updatedCountChapter);
}

QString QuestionDownloaderState::ztiBox() const
{
    if (!m_record || m_record->updatedCountZTi <= 0)
        return {};
    return QStringLiteral("真题%1道题").arg(m_record->updatedCountZTi);
}

QString QuestionDownloaderState::barText() const
{
    // The percentage is rounded for display only: 41.6 reads 42%, while fillRatio() still uses
    // 0.416.
    if (m_progress && *m_progress < 100.0 && m_installing)
        return QStringLiteral("下载中（%1%）").arg(qRound(*m_progress));
    return m_buttonText;
}

bool QuestionDownloaderState::closeVisible() const
{
    // Never while the bank file is being swapped. A forced update offers none until its install
    // has failed: an install that fails the same way every time must not hold the user, and the
    // old bank still works (the next version check offers the update again).
    return (!forceUpdate() || failed()) && !QuestionDatabaseProvider::db().isReplacing();
}

void QuestionDownloaderState::applyProgress(int done, int total)
{
    // A total of 0 is dropped as well as -1, as it would make the division meaningless. With 30 of
    // 120 the progress becomes 25.0.
    if (total == -1 || total == 0)
        return;
    m_progress = double(done) / double(total) * 100.0;
    emit stateChanged();
}

void QuestionDownloaderState::start()
{
    // The record check also covers the dereference of m_record below; a finished install cannot be
    // started again.
    if (m_installing || m_finished || !m_record)
        return;
    OverlayManager *overlays = &*m_context.get(this).overlays;
    // Taken before the fields change, because clearing the failure text can hide the button again:
    // on the retry of a forced update closeVisible() goes from true to false.
    const bool closable = closeVisible();
    m_installing = true;
    m_failureText.clear();
    m_progress = 0.0;
    emit stateChanged();
    if (closeVisible() != closable)
        emit closeVisibleChanged();

    Installer installer = m_installer;
    if (!installer)
        installer = [](QuestionVersionData data, QuestionDatabaseProvider::ProgressCallback cb) {
            return QuestionDatabaseProvider::db().downloadDatabaseFile(std::move(data), std::move(cb));
        };
    // The record is passed by value, so a later setRecordJson() does not alter an install that is
    // running.
    Unawaited::start(runInstall(QPointer<QuestionDownloaderState>(this), *m_record, std::move(installer), m_doneDelayMs,
                                overlays),
                     QStringLiteral("Question bank install"), QString::fromUtf8("题库更新失败，请检查网络后重试"));
}

void QuestionDownloaderState::close() { m_context.get(this).overlays->closeDialog(QuestionDialog::updaterTag, false); }

QCoro::Task<void> QuestionDownloaderState::runInstall(QPointer<QuestionDownloaderState> self, QuestionVersionData record,
                                                      Installer installer, int doneDelayMs, OverlayManager *overlays)
{
    auto progress = [self](int done, int total) {
        if (self)
            self->applyProgress(done, total);
    };
    try {
        // The installer is a parameter of this coroutine, so the callable lives in its frame for
        // as long as the await lasts.
        co_await installer(std::move(record), progress);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Question bank update failed:" << e.what();
        if (self) {
            // The old bank stays in use; the bar offers the install again.
            const bool closable = self->closeVisible();
            self->m_installing = false;
            self->m_progress.reset();
            self->m_buttonText = QString::fromUtf8("重新更新");
            self->m_failureText = QString::fromUtf8("题库更新失败，请检查网络后重试");
            emit self->stateChanged();
            if (self->closeVisible() != closable)
                emit self->closeVisibleChanged();
        }
        // Leaving here skips the pause, the toast and the closing, so the dialog stays open for
        // another try.
        co_return;
    }
    if (self) {
        self->m_installing = false;
        self->m_finished = true;
        self->m_progress = 100.0;
        self->m_buttonText = QString::fromUtf8("更新完成");
        emit self->stateChanged();
    }
    QTimer pause;
    pause.setSingleShot(true);
    // Started before the await, since QCoro does not wait on a timer that is not active. The pause
    // keeps the finished bar in sight for a moment, and nothing after it touches self.
    pause.start(doneDelayMs);
    co_await pause;
    ToastManager::show(QString::fromUtf8("题库更新成功"));
    overlays->closeDialog(QuestionDialog::updaterTag, true);
}
