// The screenshot tour, run as a user runs it (one window size, to keep it short): it ends with
// 0, and every screen the application has is written as a picture of the window that shows
// something (not a single colour).
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

class TstTour : public QObject
{
    Q_OBJECT

private slots:
    void everyScreenIsWritten()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess tour;
        tour.setProcessChannelMode(QProcess::MergedChannels);
        tour.start(QStringLiteral(QUORVEL_TOUR_BINARY),
                   {QStringLiteral("--out"), out.path(), QStringLiteral("--sizes"), QStringLiteral("1024x768")});
        QVERIFY(tour.waitForStarted(10000));
        QVERIFY(tour.waitForFinished(140000));
        const QString log = QString::fromUtf8(tour.readAll());
        QVERIFY2(tour.exitStatus() == QProcess::NormalExit && tour.exitCode() == 0, qPrintable(log.right(3000)));

        // Every route, the dialogs reached from it and the states worth a look.
        const QStringList expected = {
            "login", "home", "dialog-exam-selector", "dialog-daily-setting", "dialog-smart-paper", "avatar-menu",
            "dialog-bank-update", "error-book-empty", "chapter", "dialog-chapter-setting", "question-practice",
            "question-typed", "question-case", "question-analysis", "question-analysis-scrolled", "question-comments",
            "dialog-error-report", "question-recite", "dialog-hand-in", "result", "result-wrong-analysis",
            "chapter-continue", "past-papers", "question-exam", "dialog-exam-paused", "dialog-exam-hand-in",
            "result-exam", "past-papers-scored", "mock-papers", "mock-papers-locked", "quality", "top-errors",
            "dialog-top-error-update", "special", "special-test-points", "error-book", "favourites", "feedback",
        };
        QSet<QString> seen;
        for (const QString &name : expected) {
            const QString file = out.filePath(name + QStringLiteral("-1024x768.png"));
            QImage img(file);
            QVERIFY2(!img.isNull(), qPrintable(file + " is missing or unreadable"));
            QCOMPARE(img.size(), QSize(1024, 768));
            const QRgb first = img.pixel(0, 0);
            bool varied = false;
            for (int y = 0; y < img.height() && !varied; y += 4)
                for (int x = 0; x < img.width() && !varied; x += 4)
                    varied = img.pixel(x, y) != first;
            QVERIFY2(varied, qPrintable(name + " is a single colour"));
            // Two screens drawn alike would mean a stop that did not get where it meant to.
            const QString digest = QString::number(qHashBits(img.constBits(), img.sizeInBytes()));
            QVERIFY2(!seen.contains(digest), qPrintable(name + " is the same picture as an earlier screen"));
            seen.insert(digest);
        }
        QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), expected.size());
    }
};

QTEST_MAIN(TstTour)
#include "tst_tour.moc"
