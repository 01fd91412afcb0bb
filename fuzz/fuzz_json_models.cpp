// Decoded JSON as the service and the bank hand it over: the parse, then the question models'
// strict and lenient readers. Bad input ends in an error value or a ModelError, never a crash.
#include "bank/models/model_parse.h"
#include "bank/models/question_models.h"
#include "core/json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    auto tryRead = [](auto read) {
        try {
            read();
        } catch (const std::exception &) {
        }
    };
    tryRead([&] { (void)QuestionListData::fromJson(*parsed); });
    tryRead([&] { (void)QuestionOptionData::fromJson(*parsed); });
    tryRead([&] { (void)QuestionGroupData::fromPaper(*parsed); });
    if (parsed->is_array())
        for (const auto &item : *parsed)
            tryRead([&] { (void)QuestionListData::fromJson(item); });
    return 0;
}
