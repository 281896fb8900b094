// The "Export..." command of the main window: the save dialog it asks for,
// the file it writes, and a failed write that leaves the old file as it was.

#include "guisupport.h"
#include "testsupport.h"

#include "app/mainframe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#if WAYFOLD_POSIX_TESTS
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>

// Qt Test calls a _data slot first to fill a table, then runs the slot of the same name once per
// row. Both tests build a fresh environment, list and temporary folder for each row, so no
// exported file carries over.
class TestExportCommand : public QObject
{
    Q_OBJECT
private slots:
    void exportCommand_data();
    void exportCommand();
    void failedExportKeepsFile_data();
    void failedExportKeepsFile();
};

void TestExportCommand::exportCommand_data()
{
    QTest::addColumn<QString>("file"); // empty: cancelled
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("size"); // -1: no file
    // Header, then per record 29 bytes, 1 + 2n for the name, 1 for an empty
    // title and 1 for the empty third text.
    const int size = 32 + 3 * (29 + 1 + 6 + 1 + 1);
    // With three records whose names take 6 bytes for their characters, size is 32 + 3 * 38 = 146
    // bytes.
    QTest::newRow("pushpins") << "out.psp" << 0 << QStringList() << size;
    QTest::newRow("text") << "out.txt" << 1 << QStringList{".txt not supported (yet)"} << -1;
    QTest::newRow("cancelled") << "" << 0 << QStringList() << -1;
}

void TestExportCommand::exportCommand()
{
    QFETCH(QString, file);
    QFETCH(int, filter);
    QFETCH(QStringList, messages);
    QFETCH(int, size);
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    // The cancelled row keeps a null path and queues no answer, which has to end the command
    // without a message or a file.
    const QString path = file.isEmpty() ? QString() : dir.filePath(file);
    if (!path.isEmpty())
        env.ui.saveFileAnswers = {{path, filter}};
    QAction* action = NamedAction(*list.frame, "export");
    QCOMPARE(action->text(), "Export...");
    action->trigger();

    // This must come before front(): a failed QCOMPARE returns from the test, so an empty list is
    // never read.
    QCOMPARE(env.ui.saveFileRequests.size(), 1);
    const auto& request = env.ui.saveFileRequests.front();
    QCOMPARE(request.title, "Export");
    QCOMPARE(request.folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(request.filters, QStringList({"Pocket Street (*.psp)", "Text (*.txt)"}));
    QCOMPARE(request.defaultSuffix, "psp");
    QCOMPARE(env.TakeMessages(), messages);
    // The listing covers the whole folder, so an extra visible file beside the export fails the
    // row too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), size < 0 ? 0 : 1);
    if (size >= 0) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        QCOMPARE(int(bytes.size()), size);
        QCOMPARE(bytes.left(4), QByteArray("1niP"));
        QCOMPARE(int(quint8(bytes[12])), 3);
    }
    // The status bar says what was written, and where; nothing else does.
    QCOMPARE(list.frame->statusBar()->currentMessage(),
             size >= 0 ? "Exported 3 waypoints to " + path : QString());
}

void TestExportCommand::failedExportKeepsFile_data()
{
    QTest::addColumn<bool>("fileSizeLimit");
    QTest::newRow("unwritable folder") << false;
    QTest::newRow("write fails midway") << true;
}

// Puts an old file in place, makes writing fail in the way the row asks for, triggers the export
// and then looks at what is left.
void TestExportCommand::failedExportKeepsFile()
{
#if WAYFOLD_POSIX_TESTS
    QFETCH(bool, fileSizeLimit);
    TestEnv env;
    ListFixture list;
    QTemporaryDir dir;
    const QString path = dir.filePath("old.psp");
    {
        // The inner scope closes the file, so its text is on disk before the export starts.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous export");
    }
    env.ui.saveFileAnswers = {{path, 0}};

    rlimit saved{};
    // SIGXFSZ ends the process by default; once it is ignored, the write returns an error that the
    // export can report.
    if (fileSizeLimit) {
        // Writes beyond 16 bytes fail with EFBIG, for root as for anyone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit drops. The hard limit stays, so an ordinary user may raise the soft
        // one again afterwards.
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    } else {
        // Without the write bit no entry can be created or renamed in the folder, while the mode
        // of old.psp itself is unchanged.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        if (access(dir.path().toLocal8Bit().constData(), W_OK) == 0) {
            // The folder gets its write bit back before the skip, or its contents could not be
            // removed.
            QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions do not stop this user from writing");
        }
    }
    NamedAction(*list.frame, "export")->trigger();
    // The restriction is lifted before the first check, because a failing check returns at once
    // and would leave it in force.
    if (fileSizeLimit)
        setrlimit(RLIMIT_FSIZE, &saved);
    else
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList messages = env.TakeMessages();
    QCOMPARE(messages.size(), 1);
    // Only the beginning is compared, so the reason that follows the path may differ between the
    // two failures.
    QVERIFY(messages.front().startsWith("Export failed: \"" + path + "\""));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("previous export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.psp"});
    QCOMPARE(list.frame->statusBar()->currentMessage(), QString());
#else
    QSKIP("needs POSIX resource limits");
#endif
}

QTEST_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
