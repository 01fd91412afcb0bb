#pragma once
// The version record of an exam's question bank: the "data" map of "qmr_exam_gz_file_v2".
// Parsed strictly: a missing required key or a value of the wrong type throws.
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <stdexcept>

class VersionRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct QuestionVersionData
{
    qint64 examId = 0;
    qint64 buildCode = 0;        // the bank's build number
    QString releaseNotes;
    QString releaseTips;
    QString aliPath;             // URL of the gzip file
    QString encryptPath;         // URL of the encrypted file, empty when there is none
    bool forceUpdate = false;
    qint64 clearHistory = 0;     // clear the user's records when the installed build is below this
    qint64 updatedCountChapter = 0;
    qint64 updatedCountZTi = 0;
    QDateTime updatedAt;         // local time

    // Throws VersionRecordError.
    static QuestionVersionData fromMap(const Json &map);
    // The map as it came from the service (what fromMap reads back).
    Json toMap() const { return m_source; }

    bool isEncrypted() const { return !encryptPath.isEmpty(); }
    QString sourceUrl() const { return isEncrypted() ? encryptPath : aliPath; }

private:
    Json m_source = Json::object();
};
