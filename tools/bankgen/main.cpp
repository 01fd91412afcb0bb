// bankgen: writes question-bank files.
//   bankgen --sample OUTDIR [--source DIR]   questions_101.db and questions_102.db from samples/*.json,
//                                            and the pictures they show under OUTDIR/pictures
//   bankgen --large OUT [--questions N]      a synthetic bank for benchmarks (default 30000 questions)
#include "bank_writer.h"
#include "pictures.h"
#include "sample_content.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: bankgen --sample OUTDIR [--source DIR]\n"
                         "       bankgen --large OUT [--questions N]\n");
    return 2;
}
} // namespace

// Returns 2 for a wrong command line, 1 for a failure while writing and 0 on success. The large
// bank returns before any picture or source is touched, so one run does one mode.
int main(int argc, char **argv)
{
    // The pictures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is picked when this object is built, so the variable has to be set before it.
    // The object must also exist before writePictures, because drawing text needs the fonts it
    // gives access to.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString sampleDir, largeOut, sourceDir = QStringLiteral(BANKGEN_SOURCE_DIR);
    int questions = 30000;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option given last without its value fails each test below and ends in usage(), as an
        // unknown word does.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--sample") && hasValue)
            sampleDir = args[++i];
        else if (a == QLatin1String("--source") && hasValue)
            sourceDir = args[++i];
        else if (a == QLatin1String("--large") && hasValue)
            largeOut = args[++i];
        else if (a == QLatin1String("--questions") && hasValue)
            questions = args[++i].toInt();
        else
            return usage();
    }
    // Equal emptiness means both modes were asked for, or neither. toInt() gives 0 for text that
    // is no number, so "--questions abc" is turned away here too.
    if (sampleDir.isEmpty() == largeOut.isEmpty() || questions <= 0)
        return usage();
    try {
        if (!largeOut.isEmpty()) {
            bankgen::writeLargeBank(largeOut, questions);
            std::printf("wrote %s (%d questions)\n", qPrintable(largeOut), questions);
            return 0;
        }
        // The pictures come first, so they are on disk even when the source folder turns out to
        // hold no exam file.
        bankgen::writePictures(QDir(sampleDir).filePath(QStringLiteral("pictures")));
        const QStringList sources = QDir(sourceDir).entryList({QStringLiteral("exam_*.json")}, QDir::Files, QDir::Name);
        if (sources.isEmpty()) {
            std::fprintf(stderr, "bankgen: no exam_*.json in %s\n", qPrintable(sourceDir));
            return 1;
        }
        for (const QString &name : sources) {
            QFile f(QDir(sourceDir).filePath(name));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "bankgen: cannot read %s\n", qPrintable(f.fileName()));
                return 1;
            }
            const QByteArray bytes = f.readAll();
            // Broken JSON, like a missing examId on the next line, throws into the catch below and
            // ends the run; banks already written stay.
            nlohmann::ordered_json source = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
            const long long examId = source.at("examId").get<long long>();
            const QString out = QDir(sampleDir).filePath(QStringLiteral("questions_%1.db").arg(examId));
            bankgen::writeSampleBank(source, out, {bankgen::madeQuestions, bankgen::patternText});
            std::printf("wrote %s\n", qPrintable(out));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bankgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
