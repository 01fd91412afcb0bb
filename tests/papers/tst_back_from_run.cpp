// Back from a run, every catalogue page and the home page show what a fresh load of the same
// page shows. On the sample bank with the stores of a signed-in user, each page kind starts a
// run the way its button does, the run is answered and handed in (or a favourite is removed
// during it), the user goes back, and every figure of the page (each property and each row of
// its lists) is compared with those of a page made afresh; the figures must also differ from
// the ones shown before the run, or the comparison would prove nothing. A set answered whole
// reads as done on the page it was started from, without the page being opened again.
#include "../practice_builders/run_answers.h"
#include "../special/special_world.h"
#include "await_task.h"

#include "app/controllers/app_controller.h"
#include "app/errorbook/collect_index_state.h"
#include "app/home/home_widget_state.h"
#include "app/quality/quality_widget_state.h"
#include "app/startup/app_seams.h"
#include "app/toperror/top_error_widget_state.h"
#include "app/zti/zti_widget_state.h"
#include "core/settings/setting_provider.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QtTest>

using namespace testsupport;

namespace {

QString text(const QVariant &v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(v)}).toJson(QJsonDocument::Compact));
}

// Every row of a list, every role.
QStringList rowsOf(const QAbstractItemModel &model)
{
    QStringList out;
    const QHash<int, QByteArray> roles = model.roleNames();
    QList<int> keys = roles.keys();
    std::sort(keys.begin(), keys.end());
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int role : keys)
            row << QString::fromLatin1(roles.value(role)) + QLatin1Char('=') + text(model.index(r, 0).data(role));
        out << row.join(QLatin1Char(' '));
    }
    return out;
}

// What the page shows: its properties and the rows of its lists, without the load's own flags.
QStringList figuresOf(const QObject &state)
{
    static const QStringList notFigures{"categoryId", "route", "loading", "starting", "loadFailed",
                                        "loadFailureText", "retryText", "loaded"};
    QStringList out;
    const QMetaObject *mo = state.metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QString name = QString::fromLatin1(p.name());
        if (notFigures.contains(name))
            continue;
        const QVariant v = p.read(&state);
        if (const auto *model = qobject_cast<const QAbstractItemModel *>(v.value<QObject *>()))
            for (const QString &row : rowsOf(*model))
                out << name + QLatin1String(": ") + row;
        else
            out << name + QLatin1String(": ") + text(v);
    }
    return out;
}

// One role of a list's row, by its name.
QVariant role(const QAbstractItemModel &model, int row, const QByteArray &name)
{
    return model.index(row, 0).data(model.roleNames().key(name, -1));
}

// Waits for the load that is running (or the first one) to end.
bool settled(const CatalogueContentState &state, int afterGeneration = 0)
{
    return QTest::qWaitFor([&] { return state.loadGeneration() > afterGeneration && !state.loading(); }, 10000);
}

} // namespace

class TestBackFromRun : public QObject
{
    Q_OBJECT
    std::unique_ptr<SpecialWorld> world;

    template <class State>
    std::unique_ptr<State> page(const QString &route)
    {
        if (Navigator::instance()->currentRoute() != route)
            Navigator::instance()->removeAllAndShow(route);
        auto s = std::make_unique<State>(world->context());
        s->setCategoryId(1011);
        s->activate();
        if (!settled(*s))
            qWarning() << "the page did not load";
        return s;
    }

    // The run the page opened: answered (limit questions, none: all) and handed in.
    static void handIn(std::optional<int> limit = std::nullopt)
    {
        QuestionHandler *run = SpecialWorld::shownRun();
        QVERIFY2(run, "no run was opened");
        QVERIFY(answerAll(run, limit) > 0);
        testsupport::awaitTask(run->endExam());
    }

    // Goes back to the page and compares what it shows with a fresh load of it.
    template <class State>
    void backAndCompare(State &shown, const QString &route, const QStringList &before)
    {
        const int generation = shown.loadGeneration();
        while (Navigator::instance()->currentRoute() != route)
            QVERIFY(Navigator::instance()->back());
        QVERIFY2(settled(shown, generation), "the page did not load again when the run's page closed");
        const QStringList after = figuresOf(shown);
        auto fresh = page<State>(route);
        QCOMPARE(after, figuresOf(*fresh));
        QVERIFY2(after != before, "the run changed nothing the page shows");
    }

private slots:
    void initTestCase() { AppController::install(AccountWiring::standard()); }
    void init() { world = std::make_unique<SpecialWorld>(); }
    void cleanup() { world.reset(); }

    // The daily task and the check-in.
    void home()
    {
        DailySetting daily = SettingProvider::instance().dailySetting();
        daily.number = 5;
        SettingProvider::instance().saveDailySetting(daily);
        auto s = page<HomeWidgetState>(HomeWidgetState::pageRoute);
        const QStringList before = figuresOf(*s);
        QCOMPARE(testsupport::awaitTask(s->startDailyPractice()), RunStarter::Outcome::Entered);
        handIn();
        backAndCompare(*s, HomeWidgetState::pageRoute, before);
        QCOMPARE(s->taskText(), QStringLiteral("5/5"));
        QCOMPARE(s->checkInText(), QStringLiteral("1"));
    }

    // Past papers: a practice moves the card on (a whole one offers "重新练习"), an exam gives
    // it a score.
    void pastPapers_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::addColumn<std::optional<int>>("answers");
        QTest::addColumn<QString>("label");
        QTest::newRow("part of a practice") << false << std::optional<int>(2) << "继续练习";
        QTest::newRow("a whole practice") << false << std::optional<int>() << "重新练习";
        QTest::newRow("exam") << true << std::optional<int>() << "开始练习";
    }
    void pastPapers()
    {
        QFETCH(bool, exam);
        QFETCH(std::optional<int>, answers);
        QFETCH(QString, label);
        auto s = page<ZtiWidgetState>(ZtiWidgetState::pageRoute);
        QVERIFY(s->papers()->rowCount() > 0);
        const QStringList before = figuresOf(*s);
        QSignalSpy started(s.get(), &ZtiWidgetState::startFinished);
        if (exam)
            s->startExam(0);
        else
            s->practise(0);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
        handIn(answers);
        backAndCompare(*s, ZtiWidgetState::pageRoute, before);
        QCOMPARE(role(*s->papers(), 0, "practiseLabel").toString(), label);
        QCOMPARE(role(*s->papers(), 0, "lastScore").toString().isEmpty(), !exam);
    }

    // A whole set: the card offers its report and a restart.
    void highFrequencySet()
    {
        auto s = page<QualityWidgetState>(QualityWidgetState::pageRoute);
        QVERIFY(s->sets()->rowCount() > 0);
        const QStringList before = figuresOf(*s);
        QSignalSpy started(s.get(), &QualityWidgetState::startFinished);
        s->practise(0);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
        handIn();
        backAndCompare(*s, QualityWidgetState::pageRoute, before);
        QCOMPARE(role(*s->sets(), 0, "practiseLabel").toString(), QStringLiteral("重新练习"));
    }

    void topErrors()
    {
        world->topErrorReply = world->answerableQuestionIds(6);
        auto s = page<TopErrorWidgetState>(TopErrorWidgetState::pageRoute);
        const QStringList before = figuresOf(*s);
        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
        handIn();
        backAndCompare(*s, TopErrorWidgetState::pageRoute, before);
        QCOMPARE(s->answeredCount(), 6);
        QCOMPARE(s->buttonText(), QStringLiteral("重新练习"));
    }

    // A favourite removed during the run is gone from the list when the user comes back.
    void favourites()
    {
        const QList<qint64> starred = world->answerableQuestionIds(2);
        for (qint64 id : starred)
            world->collect(id);
        auto s = page<CollectIndexState>(QStringLiteral("/collect_page"));
        QVERIFY(!s->listEmpty());
        const QStringList before = figuresOf(*s);
        QCOMPARE(testsupport::awaitTask(s->practiseChapter({0})), RunStarter::Outcome::Entered);
        testsupport::awaitTask(world->context()->favourites->remove(starred.first()));
        backAndCompare(*s, QStringLiteral("/collect_page"), before);
    }
};

QTEST_MAIN(TestBackFromRun)
#include "tst_back_from_run.moc"
