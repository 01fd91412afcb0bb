#pragma once
// What a practice-set builder hands back: a ready run (initQuestionList done), or nothing.
#include <memory>

class QuestionHandler;

// Null means the builder made no run; the caller shows its own toast.
using BuiltRun = std::shared_ptr<QuestionHandler>;
