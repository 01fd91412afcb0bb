// Route table, the no-op rules, the guard of "/" and the route observer.
#include "core/nav/navigator.h"

#include "model_contract.h"

#include <QSignalSpy>
#include <QtTest>

// Drives the one Navigator instance and checks what each call returns, the resulting stack, the
// signals and the pages() model. init() empties the stack and installs guard(), which reads
// m_signedIn at the moment it is asked, so a test can sign in halfway. The navigator consults the
// guard for "/" and not for the other routes. Tests that are not about the guard set m_signedIn
// first, so that "/" itself becomes the bottom page.
class TstNavigator : public QObject
{
    Q_OBJECT
    bool m_signedIn = false;
    QStringList m_guardCalls;
    Navigator *nav() { return Navigator::instance(); }

    // The guard of the application: a user proceeds, else the sign-in page.
    std::optional<QString> guard(const QString &route)
    {
        // Recorded before the decision, so calls that let the route through count as well.
        m_guardCalls << route;
        if (m_signedIn || route == QLatin1String("/login_page"))
            return std::nullopt;
        return QStringLiteral("/login_page");
    }

private slots:
    void init()
    {
        m_signedIn = false;
        m_guardCalls.clear();
        nav()->clear();
        nav()->setGuard([this](const QString &r) { return guard(r); });
    }

    void routeTable()
    {
        // The order matters, since each entry is compared by index. The size check before the loop
        // keeps at(i) in range, because a failed QCOMPARE leaves the function.
        const QStringList names{"/", "/login_page", "/question_page", "/question_result_page", "/chapter_page",
                                "/quality_page", "/zti_page", "/feed_back_page", "/top_error_page",
                                "/test_topic_page", "/error_page", "/secret_page", "/collect_page"};
        QCOMPARE(Navigator::routes().size(), 13);
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(Navigator::routes().at(i).name, names.at(i));
            QCOMPARE(Navigator::routes().at(i).guarded, names.at(i) == QLatin1String("/"));
        }
        QCOMPARE(Navigator::route("/error_page")->arguments.value("initialTab").toInt(), 0);
        QCOMPARE(Navigator::route("/collect_page")->arguments.value("initialTab").toInt(), 1);
        QCOMPARE(Navigator::route("/collect_page")->page, QStringLiteral("ErrorCollectIndex"));
        QVERIFY(!Navigator::route("/nowhere"));
    }

    void startShowsSignInWhileSignedOut()
    {
        QVERIFY(nav()->removeAllAndShow("/"));
        QCOMPARE(nav()->currentRoute(), QStringLiteral("/login_page"));
        // The redirect target is not put to the guard again: there is one call, for "/" alone.
        QCOMPARE(m_guardCalls, QStringList{"/"});
        QCOMPARE(nav()->depth(), 1);
    }

    // Rows come from the route table itself, so a route added there is tested without a change
    // here.
    void guardOnHomeOnly_data()
    {
        QTest::addColumn<QString>("route");
        for (const auto &e : Navigator::routes())
            if (e.name != QLatin1String("/"))
                QTest::newRow(qPrintable(e.name)) << e.name;
    }
    void guardOnHomeOnly()
    {
        QFETCH(QString, route);
        // Signed out, this lands on the sign-in page. Pushing that page again would be refused as
        // a no-op, hence the exception for its row below.
        nav()->removeAllAndShow("/");
        if (route != QLatin1String("/login_page"))
            QVERIFY(nav()->push(route));
        QCOMPARE(nav()->currentRoute(), route);
        QCOMPARE(m_guardCalls.size(), 1); // only the first navigation to "/"
    }

    void homeAfterSignIn()
    {
        nav()->removeAllAndShow("/");
        // Signed out, pushing "/" from the sign-in page lands on the sign-in page again: no-op.
        QVERIFY(!nav()->push("/"));
        QCOMPARE(nav()->depth(), 1);
        m_signedIn = true;
        QVERIFY(nav()->push("/"));
        QCOMPARE(nav()->currentRoute(), QStringLiteral("/"));
        // The sign-in page stays underneath after the push; the removeAllAndShow() that follows is
        // what drops it.
        QCOMPARE(nav()->routeStack(), (QStringList{"/login_page", "/"}));
        QVERIFY(nav()->removeAllAndShow("/"));
        QCOMPARE(nav()->routeStack(), QStringList{"/"});
    }

    void noOpRules()
    {
        m_signedIn = true;
        QSignalSpy changed(nav(), &Navigator::currentRouteChanged);
        nav()->removeAllAndShow("/");
        QVERIFY(nav()->push("/chapter_page", {{"x", 1}}));
        QVERIFY(!nav()->push("/chapter_page"));
        QVERIFY(!nav()->replace("/chapter_page"));
        QCOMPARE(nav()->depth(), 2);
        // Still 1, as the refused push without arguments left the shown page's arguments alone.
        QCOMPARE(nav()->currentArguments().value("x").toInt(), 1);
        QVERIFY(nav()->replace("/zti_page"));
        QCOMPARE(nav()->routeStack(), (QStringList{"/", "/zti_page"}));
        QVERIFY(nav()->removeAllAndShow("/"));        // always, even when shown
        QCOMPARE(nav()->routeStack(), QStringList{"/"});
        QVERIFY(!nav()->back());                        // one page: nothing
        QCOMPARE(nav()->routeStack(), QStringList{"/"});
        QVERIFY(!nav()->push("/nowhere"));
        // Four changes count: the first "/", the push of /chapter_page, its replacement by
        // /zti_page and the return to "/". The refused push and replace, the idle back() and the
        // unknown route emit nothing.
        QCOMPARE(changed.count(), 4);
    }

    void argumentsAndFixedTab()
    {
        m_signedIn = true;
        nav()->removeAllAndShow("/");
        QObject handler;
        QVERIFY(nav()->push("/collect_page", {{"from", "home"}, {"initialTab", 0}}));
        // The route's own initialTab of 1 wins over the caller's 0, while other arguments such as
        // from pass through.
        QCOMPARE(nav()->currentArguments().value("initialTab").toInt(), 1);
        QCOMPARE(nav()->currentArguments().value("from").toString(), QStringLiteral("home"));
        QVERIFY(nav()->push("/question_page", {{"handler", QVariant::fromValue(&handler)}, {"initIndex", 3}}));
        QCOMPARE(nav()->currentArguments().value("handler").value<QObject *>(), &handler);
        // Index 0 is the bottom page, so 1 is /collect_page, lying under /question_page and still
        // holding its own arguments.
        QCOMPARE(nav()->argumentsAt(1).value("initialTab").toInt(), 1);
    }

    void observerAfterBack()
    {
        m_signedIn = true;
        nav()->removeAllAndShow("/");
        nav()->push("/chapter_page");
        nav()->push("/question_page");
        QSignalSpy again(nav(), &Navigator::routeVisibleAgain);
        QVERIFY(nav()->back());
        QCOMPARE(again.count(), 1);
        QCOMPARE(again.at(0).at(0).toString(), QStringLiteral("/chapter_page"));
        // Replacing the top page uncovers none, so the count stays at 1. The next back() then
        // uncovers "/", as /chapter_page has left the stack.
        nav()->replace("/question_result_page");
        QCOMPARE(again.count(), 1);
        QVERIFY(nav()->back());
        QCOMPARE(again.at(1).at(0).toString(), QStringLiteral("/"));
    }

    // The page host's model: one row per page, only the top one flagged.
    void stackModel()
    {
        m_signedIn = true;
        nav()->removeAllAndShow("/");
        nav()->push("/feed_back_page");
        NavigatorStack *m = nav()->pages();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->data(m->index(0), NavigatorStack::IsTopRole).toBool(), false);
        QCOMPARE(m->data(m->index(1), NavigatorStack::IsTopRole).toBool(), true);
        QCOMPARE(m->data(m->index(1), NavigatorStack::SourceRole).toUrl(),
                 QUrl("qrc:/Quorvel/pages/FeedBackPage.qml"));
        QVERIFY(m->data(m->index(0), NavigatorStack::KeyRole) != m->data(m->index(1), NavigatorStack::KeyRole));
        nav()->back();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->data(m->index(0), NavigatorStack::IsTopRole).toBool(), true);
    }

    // Every way the stack changes, under the model checker.
    void stackModelContract()
    {
        m_signedIn = true;
        // Attached while the model is empty, before the first change. The rows later go from three
        // to two with back(), to one with removeAllAndShow() and to none with clear().
        ModelContract contract(nav()->pages());
        nav()->removeAllAndShow("/");
        nav()->push("/feed_back_page");
        nav()->push("/chapter_page");
        QVERIFY(contract.readAll());
        nav()->replace("/zti_page");
        nav()->push("/zti_page"); // the shown page again: nothing
        QVERIFY(nav()->back());
        QVERIFY(contract.readAll());
        nav()->removeAllAndShow("/login_page");
        QCOMPARE(nav()->pages()->rowCount(), 1);
        nav()->clear();
        QCOMPARE(nav()->pages()->rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstNavigator)
#include "tst_navigator.moc"
