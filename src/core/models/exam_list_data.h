#pragma once
// One exam offered by the service, and one exam type.
#include "core/json.h"
#include "core/models/category_list_data.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

struct ExamTypeData
{
    qint64 id = 0;
    qint64 sort = 0;
    // From an entry of "qmr_exam_type": "id", "title", "icon", "sort" must all be present with
    // their types (ModelError otherwise); only id and sort are kept.
    static ExamTypeData fromJson(const Json &map);
};

struct ExamListData
{
    QString title;
    qint64 id = 0;
    qint64 sort = 0;
    std::optional<QString> catName;  // the exam group
    QStringList examTime;            // exam dates as the service writes them
    QList<CategoryListData> cats;    // the exam's categories, in order

    // Throws ModelError when the exam record (or one of its categories) breaks its rules.
    static ExamListData fromJson(const Json &map);
    // For views: id, title, sort, catName, examTime, cats (each CategoryListData::toVariantMap).
    QVariantMap toVariantMap() const;
};
