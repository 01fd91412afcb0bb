// The screenshot tour, run once as a user runs it (one window size under the software renderer,
// to keep it short): it ends with 0, every screen the application has is written as a picture of
// the window that shows something (not a single colour), and every picture matches its reference
// in tests/tour/references (grey pictures) within the tolerance of text antialiasing. The pictures, and the
// difference picture of each screen that changed, stay in <build>/tests/tour/tour-pictures/.
#include "picture_diff.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

const QString kSize = QStringLiteral("-1024x768.png");

// The screens in a folder (file names without the size), in name order.
QStringList screensIn(const QString &dir)
{
    QStringList out;
    for (const QString &f : QDir(dir).entryList({QLatin1Char('*') + kSize}, QDir::Files, QDir::Name))
        out << f.chopped(kSize.size());
    return out;
}

} // namespace

class TstTour : public QObject
{
    Q_OBJECT

    QString m_out;
    QString m_log;
    bool m_passed = false;

private slots:
    void initTestCase()
    {
        m_out = qEnvironmentVariable("QUORVEL_BUILD_DIR") + QStringLiteral("/tests/tour/tour-pictures");
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        QProcess tour;
        tour.setProcessChannelMode(QProcess::MergedChannels);
        tour.start(QStringLiteral(QUORVEL_TOUR_BINARY),
                   {QStringLiteral("--out"), m_out, QStringLiteral("--sizes"), QStringLiteral("1024x768")});
        QVERIFY(tour.waitForStarted(10000));
        QVERIFY(tour.waitForFinished(140000));
        m_log = QString::fromUtf8(tour.readAll());
        m_passed = tour.exitStatus() == QProcess::NormalExit && tour.exitCode() == 0;
    }

    void everyScreenIsWritten()
    {
        QVERIFY2(m_passed, qPrintable(m_log.right(3000)));

        // Every route, the dialogs reached from it and the states worth a look.
        const QStringList expected = {
            "login", "home", "dialog-exam-selector", "dialog-daily-setting", "dialog-smart-paper", "avatar-menu",
            "dialog-bank-update", "error-book-empty", "chapter", "dialog-chapter-setting", "question-practice",
            "question-typed", "question-case", "question-analysis", "question-analysis-scrolled", "question-comments",
            "dialog-error-report", "question-recite", "dialog-hand-in", "result", "result-wrong-analysis",
            "chapter-continue", "past-papers", "question-exam", "dialog-exam-paused", "dialog-exam-hand-in",
            "result-exam", "past-papers-scored", "mock-papers", "mock-papers-locked", "quality", "top-errors",
            "dialog-top-error-update", "special", "special-test-points", "error-book", "favourites", "feedback",
            "top-errors-short", "feedback-question",
        };
        // A short window: as wide again by half as the tour's size, as high.
        const QSet<QString> short_ = {"top-errors-short"};
        QSet<QString> seen;
        for (const QString &name : expected) {
            const QString file = QDir(m_out).filePath(name + kSize);
            QImage img(file);
            QVERIFY2(!img.isNull(), qPrintable(file + " is missing or unreadable"));
            QCOMPARE(img.size(), short_.contains(name) ? QSize(1536, 768) : QSize(1024, 768));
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
        QCOMPARE(screensIn(m_out).size(), expected.size());
    }

    // Every screen written against its reference; a screen without one and a reference whose
    // screen was not written fail too.
    void screensMatchTheirReferences()
    {
        const QString references = qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/tests/tour/references");
        const QStringList shots = screensIn(m_out);
        const QStringList kept = screensIn(references);
        QVERIFY2(!kept.isEmpty(), qPrintable("no reference pictures in " + references));
        QStringList problems;
        for (const QString &name : shots) {
            if (!kept.contains(name)) {
                problems << name + QStringLiteral(" (no reference)");
                continue;
            }
            const PictureDiff::Result r =
                PictureDiff::compare(QImage(QDir(m_out).filePath(name + kSize)), QImage(QDir(references).filePath(name + kSize)));
            if (!r.within(PictureDiff::Tolerance{})) {
                problems << name + QStringLiteral(" (") + r.describe() + QLatin1Char(')');
                r.picture.save(QDir(m_out).filePath(name + QStringLiteral("-1024x768-diff.png")));
            }
        }
        for (const QString &name : kept)
            if (!shots.contains(name))
                problems << name + QStringLiteral(" (not written by the tour)");
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("screens that differ from their reference: %1\nthe pictures and the differences "
                                           "(*-diff.png, changed pixels in red) are in %2; after an intended change of "
                                           "the look, renew the references with scripts/renew-tour-references")
                                .arg(problems.join(QStringLiteral(", ")), m_out)));
    }

    void comparisonTolerance_data()
    {
        QTest::addColumn<int>("changed"); // pixels changed in a row of a 40x30 picture of the page's grey
        QTest::addColumn<int>("by");      // how many grey levels darker they are
        QTest::addColumn<bool>("matches");
        QTest::newRow("same picture") << 0 << 0 << true;
        QTest::newRow("antialiasing shade on many pixels") << 40 << 6 << true;
        QTest::newRow("a few pixels of a glyph's edge") << 16 << 200 << true;
        QTest::newRow("the faintest hairline gone") << 40 << 9 << false;
        QTest::newRow("a small mark gone") << 17 << 200 << false;
    }

    void comparisonTolerance()
    {
        QFETCH(int, changed);
        QFETCH(int, by);
        QFETCH(bool, matches);
        const PictureDiff::Tolerance tolerance;
        QImage reference(40, 30, QImage::Format_RGB32);
        reference.fill(QColor(0xF7, 0xF7, 0xF7));
        QImage shot = reference;
        for (int x = 0; x < changed; ++x)
            shot.setPixel(x, 12, qRgb(0xF7 - by, 0xF7 - by, 0xF7 - by));
        // Compared with the reference as it is kept, in grey.
        const PictureDiff::Result r = PictureDiff::compare(shot, PictureDiff::grey(reference));
        QCOMPARE(r.within(tolerance), matches);
        QCOMPARE(r.differing, by > tolerance.level ? changed : 0);
        // The difference picture marks exactly the pixels that differ.
        QCOMPARE(r.picture.pixel(0, 12) == qRgb(230, 0, 0), changed > 0 && by > tolerance.level);
        QVERIFY(r.picture.pixel(39, 0) != qRgb(230, 0, 0));

        QImage taller(40, 31, QImage::Format_RGB32);
        taller.fill(QColor(0xF7, 0xF7, 0xF7));
        QVERIFY(!PictureDiff::compare(taller, reference).within(tolerance));
    }
};

QTEST_MAIN(TstTour)
#include "tst_tour.moc"
