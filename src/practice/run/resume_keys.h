#pragma once
// The preference keys of the resume positions ("继续上次"): the question page writes the data
// id of the question shown under one of these, the pages that start a run read it back. Both
// sides build the key here, so they cannot drift apart.
#include <QString>

namespace ResumeKeys {
// The daily set of a category.
inline QString daily(qint64 categoryId) { return QStringLiteral("daily_") + QString::number(categoryId); }
// A chapter (every chapter on the question's chapter path gets one).
inline QString chapter(qint64 chapterId) { return QStringLiteral("chapter_") + QString::number(chapterId); }
// Past-paper practice of a paper.
inline QString pastPaper(qint64 paperId) { return QStringLiteral("zti_") + QString::number(paperId); }
// Special practice of a question type in a category (shared by every special-practice run of
// that type there; row ids restart in every exam's bank, so the category is part of the key).
inline QString questionType(qint64 categoryId, int type)
{
    return QStringLiteral("type_%1_%2").arg(categoryId).arg(type);
}
// The top-error set of a category.
inline QString topError(qint64 categoryId) { return QStringLiteral("error_top_") + QString::number(categoryId); }
// A high-frequency set, by its run id.
inline QString quality(const QString &uuid) { return QStringLiteral("quality_") + uuid; }
} // namespace ResumeKeys
