#pragma once
// What a practice-set builder hands back: a ready run (initQuestionList done) that the caller
// owns until it enters it (enterQuestionPage) or drops it (discard()), or nullptr for nothing.
#include "practice/run/question_handler.h"

using BuiltRun = QuestionHandler *;
