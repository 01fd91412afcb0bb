// The top-error set of the local service ("高频错题").
//
//   GET  /api/qmr_top_error_generate?categoryId=N&belongs=0,1,2   data: [question ids]
//        Category 1011: the first call answers 20 question ids of the sample bank, two ids the
//        bank does not hold and one id that is not an integer ("x12"). Every later call drops
//        the first three bank ids and adds five others, so "更新" finds a change. Category 1021
//        answers the same 10 ids on every call. Other categories answer an empty list.
//
// Failures and other replies are scripted with /__dev/script.
#include "devservice.h"

namespace {

qint64 categoryOf(const DevRequest &r, bool &ok)
{
    const Json id = r.param("categoryId");
    ok = false;
    if (id.is_string())
        return QString::fromStdString(id.get<std::string>()).toLongLong(&ok);
    if (id.is_number_integer()) {
        ok = true;
        return id.get<qint64>();
    }
    return 0;
}

static DevRouteRegistrar reg([](DevService &s) {
    s.api("GET", "qmr_top_error_generate", [](const DevRequest &r, DevService &svc) {
        bool ok = false;
        const qint64 categoryId = categoryOf(r, ok);
        if (!ok)
            return DevReply::error(1, QStringLiteral("categoryId 不能为空"));
        Json &state = svc.state(QStringLiteral("toperror"));
        const std::string key = std::to_string(categoryId);
        const int calls = state.contains(key) ? state[key].get<int>() : 0;
        state[key] = calls + 1;

        static const qint64 first1011[] = {9101001, 9101002, 9101003, 9101004, 9101005, 9101006, 9101007,
                                           9101008, 9101009, 9101010, 9101011, 9101012, 9101013, 9101014,
                                           9101015, 9101016, 9101018, 9101019, 9101020, 9101021};
        static const qint64 added1011[] = {9101026, 9101027, 9101028, 9101029, 9101032};
        Json list = Json::array();
        if (categoryId == 1011) {
            for (int i = calls > 0 ? 3 : 0; i < 20; ++i)
                list.push_back(first1011[i]);
            if (calls > 0)
                for (qint64 id : added1011)
                    list.push_back(id);
            list.push_back(9109998); // not in the bank
            list.push_back(9109999); // not in the bank
            list.push_back("x12");   // not an integer
        } else if (categoryId == 1021) {
            for (qint64 id = 9102001; id <= 9102010; ++id)
                list.push_back(id);
        }
        return DevReply::ok(list);
    });
});

} // namespace
