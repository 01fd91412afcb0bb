#pragma once
// Run tests: a signed-in snapshot with a recording outbox double (store_fixture.h), a fixed run
// clock and UUIDs, an empty navigator with a catalogue page under the run, and small question
// makers whose values are written out in the tests.
#include "manual_clock.h"
#include "../progress_stores/store_fixture.h"

#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_environment.h"

#include <QPointer>

namespace testsupport {

inline QuestionListData question(qint64 id, int type, const QString &answer, QStringList letters = {"A", "B", "C", "D"},
                                 double score = 1.0)
{
    QuestionListData q;
    q.id = id;
    q.dataId = id + 1000;
    q.type = type;
    q.answerOption = answer;
    q.score = score;
    q.chapterId = 10;
    q.categoryId = 5;
    for (const QString &l : letters) {
        QuestionOptionData o;
        o.seq = l;
        o.content = QStringLiteral("option ") + l;
        q.optionList << o;
    }
    return q;
}

inline QuestionDetailData header(int practiceType, QList<QuestionListData> questions, bool isZti = false)
{
    QuestionDetailData d(5, isZti, QStringLiteral("run name"), practiceType);
    d.id = QStringLiteral("run-uuid");
    for (const QuestionListData &q : questions) {
        auto it = std::find_if(d.groups.begin(), d.groups.end(), [&](const QuestionGroupData &g) { return g.qtype == q.typeOr(0); });
        if (it == d.groups.end()) {
            d.groups.append(QuestionGroupData(q.typeOr(0)));
            it = d.groups.end() - 1;
        }
        it->questionList << q;
    }
    return d;
}

inline QuestionResultData answered(qint64 id, int type, QStringList checked, bool result, bool history = true)
{
    QuestionResultData r(id, type);
    r.checked = checked;
    r.result = result;
    r.isHistory = history;
    return r;
}

inline QStringList optionLetters(const QuestionListData &q)
{
    QStringList out;
    for (const auto &o : q.optionList)
        out << o.seq.value_or("") + "=" + o.content.value_or("").mid(7);
    return out;
}

struct RunWorld : StoreWorld
{
    int uuidCounter = 0;
    RunWorld()
    {
        Preferences::resetShared();
        RunEnvironment::instance().setClock(testsupport::wallClock([] { return fixedNow(); }));
        RunEnvironment::instance().setUuidSource([this] { return QStringLiteral("uuid-%1").arg(++uuidCounter); });
        RunEnvironment::instance().seed(42);
        Navigator::instance()->clear();
        Navigator::instance()->push(QStringLiteral("/chapter_page"));
        OverlayManager::instance()->reset();
        AppState::instance().setCurrentHandler(nullptr);
    }
    ~RunWorld()
    {
        OverlayManager::instance()->reset();
        Navigator::instance()->clear();
        AppState::instance().setCurrentHandler(nullptr);
        RunEnvironment::instance().reset();
        Preferences::resetShared();
    }
    // A run initialised with these questions and earlier answers.
    QuestionHandler *run(QuestionDetailData d, std::optional<EarlierAnswers> earlier = std::nullopt)
    {
        auto *h = new QuestionHandler;
        QCoro::waitFor(h->initQuestionList(std::move(d), std::move(earlier)));
        return h;
    }
    Json snapshotPaper(const QString &uuid)
    {
        auto st = db().prepare("SELECT type, name, paper_id, category_id, last_score, success, error, question_ids,"
                               " complete_at, deleted_at FROM app_user_paper WHERE uuid = ?");
        st.bind(1, uuid);
        if (!st.step())
            return nullptr;
        return Json{{"type", st.int64(0)}, {"name", json::s(st.text(1))}, {"paper_id", st.int64(2)},
                    {"category_id", st.int64(3)}, {"last_score", st.real(4)}, {"success", st.int64(5)},
                    {"error", st.int64(6)}, {"question_ids", json::s(st.text(7))}, {"complete_at", json::s(st.text(8))},
                    {"deleted", !st.isNull(9)}};
    }
};

} // namespace testsupport
