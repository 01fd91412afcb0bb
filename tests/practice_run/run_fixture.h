#pragma once
// Run tests: a signed-in snapshot with a recording outbox double (store_fixture.h), runs made
// with a context of fakes (run_fakes.h: a port that writes down its calls over a catalogue page,
// a fixed run clock, UUIDs "uuid-1", ... and seed 42, a private preferences file) whose records
// go to the stores' sink, and small question makers whose values are written out in the tests.
#include "await_task.h"
#include "manual_clock.h"
#include "run_fakes.h"
#include "../progress_stores/store_fixture.h"

#include "core/preferences.h"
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
    RunFakes fakes{fixedNow()};
    FakeRunPort &port = *fakes.port;
    Preferences &prefs = *fakes.prefs;

    RunContext context() const
    {
        RunContext c = fakes.context();
        c.records = std::make_shared<StoresRecordSink>();
        return c;
    }
    // A run initialised with these questions and earlier answers.
    QuestionHandler *run(QuestionDetailData d, std::optional<EarlierAnswers> earlier = std::nullopt)
    {
        auto *h = new QuestionHandler(context());
        awaitTask(h->initQuestionList(std::move(d), std::move(earlier)));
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
