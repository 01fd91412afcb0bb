// Installs a bank archive for exam 101 in a home folder, for the install fault test:
//   bank_fault_helper --home DIR --archive FILE [--kill-at decoding|replacing|renamed] [--fsize BYTES]
// --kill-at kills the process (SIGKILL) at that point of the install, printing "KILL <point>";
// --fsize limits the size of every file it writes (a disk that fills up). Prints "OK" or
// "ERROR <text>" when the install ends.
#include "bank/file/question_database_provider.h"
#include "bank_test_support.h"
#include "core/paths.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {
QString arg(const QStringList &args, const QString &flag)
{
    const int i = args.indexOf(flag);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    AppPaths::setRoot(arg(args, "--home"));
    Preferences::resetShared();
    const QByteArray killAt = arg(args, "--kill-at").toUtf8();
    QuestionDatabaseProvider::Faults faults;
    faults.hook = [killAt](const char *point) {
        if (killAt != point)
            return;
        std::printf("KILL %s\n", point);
        std::fflush(stdout);
        std::raise(SIGKILL);
    };
    QuestionDatabaseProvider provider(std::make_shared<FixedExamLink>(101), faults);
    provider.setTickerInterval(1);

    if (const QString fsize = arg(args, "--fsize"); !fsize.isEmpty()) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        rlimit limit{rlim_t(fsize.toLongLong()), rlim_t(fsize.toLongLong())};
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    const QuestionVersionData record =
        support::record(101, 8, 0, QStringLiteral("https://files.example.com/question_101.db.gz"));
    const QString error = support::run(provider.installArchive(record, arg(args, "--archive")));
    std::printf("%s\n", error.isEmpty() ? "OK" : qPrintable(QStringLiteral("ERROR ") + error));
    std::fflush(stdout);
    provider.closeDatabase();
    return error.isEmpty() ? 0 : 1;
}
