#pragma once
// The screenshot tour: starts the local service with the sample banks, starts the application
// against it in this process, signs in (the phone's confirmation comes from the service) and
// walks through every route and dialog as a user would, by taps on what the window shows. Each
// stop is grabbed once it has settled, at every window size asked for, into
// <out>/<stop>-<W>x<H>.png. A stop that cannot be reached is named and the tour goes on from
// the home page; the tour fails when any stop failed.
//
// Every run draws the same pictures: the application's wall clock and the service's stand still
// at one fixed time, the run's random source is seeded and its UUIDs counted, the run clocks
// never tick, the QR code encodes a fixed text and the text cursor does not blink.
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DevServiceProcess;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QTemporaryDir;
class QuestionHandler;
struct QuestionListData;

class Tour
{
public:
    struct Options
    {
        QString outDir;
        QList<QSize> sizes;
        QString devservice; // the devservice binary
        QString banks;      // folder of the sample banks (questions_<id>.db)
        QStringList only;   // stops to grab; empty: all (the road to a stop is always walked)
        bool grey = false;  // grey pictures, the form the test's reference pictures are kept in
    };

    // Every stop of the tour, in the order it is walked; each is one file stem.
    static const QStringList &stopNames();
    // The fixed local time the application and the service read during the tour.
    static QDateTime fixedNow();

    explicit Tour(Options options);
    ~Tour();

    // 0 when every stop was written, 1 otherwise (the failures are printed).
    int run();

private:
    // Grab helpers
    QImage grab() const;
    QImage settle();
    // A toast is in the picture (shown or still fading out).
    bool toastDrawn() const;
    // A finite animation of an item shown is running.
    bool animating() const;
    void resizeTo(QSize size);
    // windowAt: the window's size for the grab at each size of the tour (the file keeps the
    // tour's size in its name); the size itself when not given.
    void shot(const QString &name, const std::function<void()> &beforeGrab = {},
              const std::function<QSize(QSize)> &windowAt = {});

    // Finding and tapping
    QQuickItem *find(const QString &name) const;
    QQuickItem *findIn(QQuickItem *under, const QString &name) const;
    QQuickItem *findText(const QString &text) const;
    QQuickItem *waitFor(const QString &name, int ms = 10000);
    void waitUntil(const std::function<bool()> &done, const QString &what, int ms = 10000);
    void tap(QQuickItem *item);
    void tapNamed(const QString &name);
    void hover(QPointF canvasPoint);
    void scrollToTop(QQuickItem *item, qreal margin);
    void typeText(const QString &text);
    void showQuestion(int index);

    // Pages and dialogs
    void expectRoute(const QString &route);
    void openDialogByTap(const QString &tapName, const QString &bodyName);
    void closeDialogs();
    void backTo(const QString &route);
    void goHome();
    QuestionHandler *run_() const;
    void answerShown(const QuestionListData &q, bool right);

    // The stops, grouped by the road that reaches them
    void loginPage();
    void signIn();
    void homeDialogs();
    void emptyErrorBook();
    void chapterRoad();
    void continueCard();
    void examRoad();
    void cataloguePages();
    void reviewPages();
    void otherPages();

    void stop(const QString &group, const std::function<void()> &body, bool recover = true);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<DevServiceProcess> m_service;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QStringList m_written;
    QStringList m_failures;
    QString m_group;
};
