// Runs the real wayfold-cli as a user would, with its own profile folder.

#include "testsupport.h"
#include "weeklyquery.h"

#include "common/settingsstore.h"
#include "common/timevalue.h"
#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "userdata/changes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#if WAYFOLD_POSIX_TESTS
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, Clang through __has_feature. The
// second test is nested because a preprocessor that lacks __has_feature could not parse the call
// if it stood in one condition with defined().
#define WAYFOLD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAYFOLD_UNDER_ASAN 1
#endif
#endif

namespace {
// What one finished child process left behind. The two streams are kept apart, so a test can
// require that a successful command printed nothing at all on standard error.
struct Run
{
    // A normal exit on POSIX gives 0 to 255, so -1 equals no exit code that a test here expects.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and blocks meanwhile, for at most 60 seconds. An addressLimitBytes of
// 0 sets no limit. With withoutDisplay the child finds no X11 or Wayland display, which shows
// whether a program answers before it needs a window.
Run RunProgram(const QString& program, const QStringList& args, const QString& lang,
               bool withoutDisplay = false, qint64 addressLimitBytes = 0)
{
    QProcess p;
    // A limit on the child's address space makes memory that runs away end
    // the child, not the machine. The address sanitizer reserves terabytes
    // for itself and cannot run under one.
#if WAYFOLD_POSIX_TESTS && !defined(WAYFOLD_UNDER_ASAN)
    if (addressLimitBytes > 0)
        p.setChildProcessModifier([addressLimitBytes] {
            // Soft and hard limit are set alike, so an ordinary child process cannot raise its own
            // limit again. The modifier runs in the child between fork and exec, and a resource
            // limit survives exec, so it holds for the program under test and not for the test
            // itself.
            const rlimit limit{rlim_t(addressLimitBytes), rlim_t(addressLimitBytes)};
            setrlimit(RLIMIT_AS, &limit);
        });
#else
    (void)addressLimitBytes;
#endif
    // The environment is read at each call, so what a test has just set with qputenv, such as
    // XDG_DATA_HOME or XDG_CONFIG_HOME, reaches the child. Tests that point the tool at another
    // folder depend on this.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", lang);
    // LC_ALL outranks LANG and the single LC_ variables, so a setting inherited from the machine
    // cannot win over the locale the test asks for.
    env.insert("LC_ALL", lang);
    if (withoutDisplay) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // The platform choice goes together with the display names: an inherited "offscreen" would
        // let a program open its windows without a display and hide that it needed one.
        env.remove("QT_QPA_PLATFORM");
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    Run r;
    // After a crash exitCode() has no valid value, so a crashed child is turned into -1 and fails
    // every comparison with an expected code, the refusals with 1 to 4 included.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are decoded as UTF-8, so the locale given in lang has to be a UTF-8 one
    // wherever a test compares letters outside ASCII.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The store of the user's own data in the test's own data folder.
QString StorePath()
{
    // Built from the environment at each call and not kept, so it follows a changed XDG_DATA_HOME.
    // The path must be the one the tool itself uses: usageErrors checks that no file is there, and
    // userDataCommands overwrites the file there with garbage.
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Quilmar/Wayfold/userdata.sqlite";
}

// The usual way to start the tool in this class: a fixed UTF-8 locale, so dates and letters do not
// depend on the machine, with no memory limit and the display variables left as they are.
Run RunCli(const QStringList& args, const QString& lang = QStringLiteral("C.UTF-8"))
{
    return RunProgram(QStringLiteral(WAYFOLD_CLI), args, lang);
}
} // namespace

// Each private slot is a test, and a slot ending in _data fills the table for the test of the same
// name, which then runs once per row. The tests pin the tool's exit codes: 0 for success, 1 for
// input that could not be loaded or fetched, 2 for wrong usage, 3 for output that could not be
// written and 4 for a store of the user's data that cannot be used as the command needs.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
#ifdef WAYFOLD_CLI_MAP
    void mapPicture();
    void mapKeepsSpecialFiles_data();
    void mapKeepsSpecialFiles();
    void mapTileFailures_data();
    void mapTileFailures();
#endif
    void listText();
    void listJson();
    void listCellsStayOnTheirLine();
    void profileThatIsAFifo();
    void moreFilters_data();
    void moreFilters();
    void routeFileThatCannotBeRead();
    void addedFiltersForDevices();
    void listFilter_data();
    void listFilter();
    void listJsonTodaysKinds();
    void storedSettingsAreRead();
    void numbersIgnoreLocale();
    void loadFailures_data();
    void loadFailures();
    void fileWithoutWaypoints();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void standardInputPipe();
    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void userDataCommands();
    void statsCommand();
    void changesCommand();
    void changesWithReadOnlyStore();
    void rememberOnlyWhenAsked_data();
    void rememberOnlyWhenAsked();
    void pageAndHints();
    void todaysPages();
    void infoPage();
    void exportFile();
    void pageCommandsOnFailedLoad_data();
    void pageCommandsOnFailedLoad();
    void pocketQuerySet_data();
    void pocketQuerySet();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void writersKeepWhatIsThere_data();
    void writersKeepWhatIsThere();
    void setsOfFiles();
};

void TestCli::listText()
{
    TestEnv env;
    // The home position 52 N, 5 E is given on the command line so that the distances and bearings
    // below do not depend on a stored reference point. For example GC0FFF, at latitude 52.1, comes
    // out 13.0 km to the north-west.
    const Run r = RunCli({"list", FixturePath("three.gpx"), "--home", "52,5"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    const QStringList lines = r.out.split('\n');
    QCOMPARE(lines.size(), 5); // title, three rows, the final newline
    QCOMPARE(lines[0], QStringLiteral("Waypoint\tDescription\tDistance\tBearing\tPlaced\tLogged"));
    // The stored default key 1: by name, case-insensitively.
    QCOMPARE(lines[1],
             QStringLiteral("GC0FFF\t\u1F1C\u03C1\u03BD\u03BF\u03C2 \u674E\t") + "13.0 km\tNW\t\t");
    // The expected dates are made with the program's own ParseGpxTime and FormatDate, so the row
    // checks which date stands in which column rather than one spelling of it. The empty last
    // field is a cache without a log date, and its tab must still be there.
    QCOMPARE(lines[2], "gc1000\tZwei & Drei\t65.3 km\tSW\t" +
                           FormatDate(ParseGpxTime(QStringLiteral("2005-01-02"))) + "\t");
    QCOMPARE(lines[3], "GC1001\tM\u00fchlenweg\t65.1 km\tNE\t" +
                           FormatDate(ParseGpxTime(QStringLiteral("2004-08-25T07:00"))) + "\t" +
                           FormatDate(ParseGpxTime(QStringLiteral("2006-04-30T19:00"))));
    QCOMPARE(lines[4], QString());

    // The sort key counts the columns from 1 and its sign gives the direction: -3 is distance,
    // farthest first. That puts gc1000 at 65.3 km before GC1001 at 65.1 km, so a sort on rounded
    // or wrong values would show here.
    const Run sorted = RunCli({"list", FixturePath("three.gpx"), "--home", "52,5", "--sort", "-3"});
    QVERIFY(sorted.out.split('\n')[1].startsWith("gc1000\t"));
}

// Each row gives options for the list command and the codes it must print, in that order. The
// order is part of the check: without --sort it is the default by name, regardless of case.
void TestCli::listFilter_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("names");
    // Matches the title "Mühlenweg" of GC1001, so both case and accents are folded before the
    // texts are compared.
    QTest::newRow("text without accents, in the name's order")
        << QStringList{"--filter", "MUHLEN"} << QStringList{"GC1001"};
    QTest::newRow("text in names")
        << QStringList{"--filter", "gc10"} << QStringList{"gc1000", "GC1001"};
    QTest::newRow("kind by name") << QStringList{"--kind", "earthcache"} << QStringList{"GC0FFF"};
    QTest::newRow("kind by number, sorted by distance")
        << QStringList{"--kind", "0", "--sort", "-3"} << QStringList{"GC1001"};
    // "Found" is a kind of its own here: gc1000 is a multi by type, but as a found cache it has
    // kind 1, which is what --kind looks at. The two conditions must both hold.
    QTest::newRow("text and kind")
        << QStringList{"--filter", "gc", "--kind", "Found"} << QStringList{"gc1000"};
    // Each option removes one row: gc1000 is found and GC0FFF is unavailable, so only together do
    // they leave GC1001 alone.
    QTest::newRow("hide found and unavailable")
        << QStringList{"--hide-found", "--hide-unavailable"} << QStringList{"GC1001"};
    // An empty result is no failure: the exit code stays 0 and the title line is still printed.
    QTest::newRow("nothing matches") << QStringList{"--filter", "zzz"} << QStringList{};
}

void TestCli::listFilter()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, names);
    TestEnv env;
    const Run r = RunCli(QStringList{"list", FixturePath("three.gpx")} + options);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QStringList lines = r.out.split('\n');
    // Taking off the titles and the empty text after the final newline leaves just the rows. With
    // a filter that matches nothing the list is then empty, which checks that the title line does
    // not depend on there being rows.
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("Waypoint\tDescription\tDistance\tBearing\tPlaced\tLogged"));
    QCOMPARE(lines.takeLast(), QString());
    QStringList shown;
    for (const QString& line : lines)
        shown << line.section('\t', 0, 0);
    QCOMPARE(shown, names);
    // Each JSON row has one "index" key, so counting the key counts the rows. This shows that the
    // JSON form goes through the same filters as the text form.
    const Run json = RunCli(QStringList{"list", FixturePath("three.gpx"), "--json"} + options);
    QCOMPARE(int(json.out.count(QStringLiteral("\"index\""))), int(names.size()));
}

void TestCli::listJson()
{
    TestEnv env;
    // Sorted by distance with the nearest first, so the first object is GC0FFF and the last is
    // gc1000. Units other than the default show that the option reaches the texts in the JSON.
    const Run r = RunCli({"list", FixturePath("three.gpx"), "--json", "--home", "52,5", "--units",
                          "nautical", "--sort", "3"});
    QCOMPARE(r.exitCode, 0);
    QJsonParseError error;
    // array() gives an empty array both for broken JSON and for JSON of another shape. The parse
    // error is checked first to tell the two apart when this fails.
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(rows.size(), 3);
    const QJsonObject first = rows[0].toObject();
    // QJsonObject gives its keys in sorted order, so this list is alphabetical whatever order the
    // tool prints. A key added to or dropped from the tool's JSON must be changed here too.
    QCOMPARE(
        first.keys(),
        (QStringList{"bearing",    "container", "corrected", "country", "difficulty", "distance",
                     "favourites", "flag",      "found",     "index",   "kind",       "lastFound",
                     "lat",        "logCount",  "logged",    "lon",     "mark",       "markDate",
                     "name",       "note",      "owner",     "placed",  "state",      "terrain",
                     "texts",      "type",      "urlname"}));
    // The index is the waypoint's place in the file, counted from 0, and not its row in the sorted
    // list: GC0FFF stands first here but is the third in the file.
    QCOMPARE(first["index"].toInt(), 2);
    QCOMPARE(first["kind"].toInt(), 11);
    QCOMPARE(first["type"].toInt(), 11);
    QCOMPARE(first["found"], QJsonValue(false));
    QCOMPARE(first["name"].toString(), QStringLiteral("GC0FFF"));
    QCOMPARE(first["lat"].toDouble(), 52.1);
    // A date that the file does not give is 0, not a missing key or null; the same holds for
    // "logged" in the last row.
    QCOMPARE(first["placed"].toInt(), 0);
    // The texts are what the six default columns show, in column order. Place 2 is therefore the
    // distance, in the units asked for, while "lat" and "placed" carry the raw values.
    QCOMPARE(first["texts"].toArray().size(), 6);
    QCOMPARE(first["texts"].toArray()[2].toString(), QStringLiteral("7.04 nm"));
    const QJsonObject last = rows[2].toObject();
    // Found: the designed kind says so, the type is still the multi's.
    QCOMPARE(last["kind"].toInt(), 1);
    QCOMPARE(last["type"].toInt(), 2);
    QCOMPARE(last["found"], QJsonValue(true));
    QCOMPARE(last["logged"].toInt(), 0);
    QCOMPARE(last["placed"].toInteger(), qint64(ParseGpxTime(QStringLiteral("2005-01-02"))));
    // Doubles carry 17 significant digits, so they read back exactly.
    QVERIFY(r.out.contains(QStringLiteral("\"lat\": 51.5,")) ||
            r.out.contains(QStringLiteral("\"lat\": 51.500000000000000,")));
    // 4.9 has no exact binary form, so 17 digits show it as 4.9000000000000004. 51.5 is exact, and
    // the check above accepts it with or without trailing zeros.
    QVERIFY(r.out.contains(QStringLiteral("\"lon\": 4.9000000000000004,")));
}

void TestCli::listCellsStayOnTheirLine()
{
    // A tab or line end inside a text would split the row of the text form;
    // each becomes a space there, and the JSON keeps the text as it is.
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.gpx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name has its tab and line feed as character references. In the title they are raw, and
    // XML turns the raw CR LF into one line feed before the program sees it. That line feed
    // becomes one space, which with the three spaces after it makes the four between "Old" and
    // "mill" in the text form.
    file.write(GpxFile("<wpt lat=\"52\" lon=\"5\"><name>A&#9;B&#10;C</name>"
                       "<urlname>Old\r\n   mill\tpond</urlname></wpt>"));
    file.close();
    const Run text = RunCli({"list", path, "--home", "52,5"});
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.out.split('\n');
    QCOMPARE(lines.size(), 3); // titles, the one row, the final newline
    QVERIFY2(lines[1].startsWith("A B C\tOld    mill pond\t"), qPrintable(lines[1]));
    // Six columns need five tabs, so no tab from the name or the title got through.
    QCOMPARE(lines[1].count('\t'), 5);

    const Run json = RunCli({"list", path, "--json", "--home", "52,5"});
    const QJsonObject row = QJsonDocument::fromJson(json.out.toUtf8()).array()[0].toObject();
    QCOMPARE(row["name"].toString(), QStringLiteral("A\tB\nC"));
    QCOMPARE(row["urlname"].toString(), QStringLiteral("Old\n   mill\tpond"));
    QCOMPARE(row["texts"].toArray()[0].toString(), QStringLiteral("A\tB\nC"));
}

void TestCli::profileThatIsAFifo()
{
#if WAYFOLD_POSIX_TESTS
    // Opening a FIFO for reading waits for a writer: the tool must neither
    // hang nor put a file in its place.
    QTemporaryDir config;
    // The folder is made by hand so that the FIFO can stand exactly where the tool looks for its
    // settings below XDG_CONFIG_HOME.
    QVERIFY(QDir().mkpath(config.filePath("Quilmar")));
    const QString path = config.filePath("Quilmar/Wayfold.conf");
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The old value is put back directly after the run and before the first check on its result. A
    // failing QCOMPARE returns from the function, and the tests after it would otherwise go on
    // with this temporary folder as their profile.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const Run r = RunCli({"list", FixturePath("three.gpx"), "--home", "52,5"});
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err,
             "The settings file " + path + " is not a regular file; the defaults are used.\n");
    // The title and three rows: without the settings the list must still be complete.
    QCOMPARE(r.out.count('\n'), 4);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}

void TestCli::listJsonTodaysKinds()
{
    TestEnv env;
    // Sorting by name gives the four rows an order of their own, so that the comparison below does
    // not depend on their places in the file.
    const Run r = RunCli({"list", FixturePath("today.gpx"), "--json", "--sort", "1"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 4);
    QStringList seen;
    for (const QJsonValue& row : rows) {
        const QJsonObject o = row.toObject();
        seen << o["name"].toString() + "=" + QString::number(o["kind"].toInt()) + "=" +
                    o["urlname"].toString();
    }
    // Labs cache in extensions with its title in the link, a multi spelled
    // as files spell it, a parking area by its type, a plain waypoint.
    QCOMPARE(seen, (QStringList{"GC2002=2=Three Stages", "LAB1=15=Old Bridge & Mill",
                                "PK2002=20=", "SPRING=26="}));
}

// The profile is written by this process and read by the child. Each stored setting shows up in
// one result: the unit in "40 mi", the direction in the reversed order of the names, and the
// reference point in the distance itself.
void TestCli::storedSettingsAreRead()
{
    TestEnv env;
    WriteProfileInt("Settings", "Metrics", 1);
    // With no --sort on the command line the stored direction turns the default order by name
    // round, so GC1001 comes first and GC0FFF last.
    WriteProfileInt("Settings", "SortDir", -1);
    // The reference point takes two steps: the entry with the empty key names the one in use, and
    // the group of that name holds its position as text with a decimal point.
    WriteProfileString("RefPoints", "", "Home");
    WriteProfileString("RefPoints/Home", "Lat", "52.000000");
    WriteProfileString("RefPoints/Home", "Lon", "5.000000");
    const QString file = TestProfile()->fileName();
    // Taken after the last write above and before the tool runs, so the comparison at the end sees
    // changes by the tool alone.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    const Run r = RunCli({"list", FixturePath("three.gpx")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split('\n');
    QVERIFY2(lines[1].startsWith("GC1001\tM\u00fchlenweg\t40 mi\tNE"), qPrintable(lines[1]));
    QVERIFY(lines[3].startsWith("GC0FFF\t"));

    // The tool never writes the profile.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// Runs under a German locale, which writes a decimal comma and day.month.year. Numbers must keep
// the decimal point in the texts and in the JSON, where a comma would end the value, while dates
// follow the locale. The machine needs de_DE.UTF-8 installed for the date check to hold.
void TestCli::numbersIgnoreLocale()
{
    TestEnv env;
    const Run r = RunCli({"list", FixturePath("three.gpx"), "--home", "52,5", "--json"},
                         QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("\"65.1 km\"")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("\"lat\": 52.100000000000001,")));
    QVERIFY(!r.out.contains(QStringLiteral("65,1")));
    // The dates show that the German locale really was in force.
    QVERIFY2(r.out.contains(QStringLiteral("\"25.08.04\"")), qPrintable(r.out));
}

void TestCli::loadFailures_data()
{
    // The message is what follows the path directly after "Load failed: ", which is why the texts
    // start with a colon or a space.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << FixturePath("no-such-file.gpx") << ": No such file or directory";
    QTest::newRow("empty") << FixturePath("empty.gpx") << " is empty";
    // The .txt name is a marker only: the test recognises it and puts a shortened copy of
    // three.gpx in its place.
    QTest::newRow("not xml") << FixturePath("three.gpx").replace(".gpx", ".txt")
                             << ": Error parsing start element tag at line 18, column 15";
}

void TestCli::loadFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    TestEnv env;
    if (file.endsWith("three.txt")) {
        // A GPX file cut off in the middle of a waypoint.
        QFile in(FixturePath("three.gpx"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The fetched value is a local variable, so it can be pointed at the file made here, and
        // the expected message below then names the right path.
        file = QDir::temp().filePath("wayfold-truncated.gpx");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The line and column in the expected message follow from the cut after 900 bytes, so a
        // change in the first 900 bytes of three.gpx can change them. The end of this block closes
        // the file and writes out what is buffered before the tool reads it.
        out.write(in.readAll().left(900));
    }
    const Run r = RunCli({"list", file});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "Load failed: " + file + message + "\n");
    // The title line is printed even when the load fails, so a reader of the text form meets the
    // same first line in both cases.
    QCOMPARE(r.out, QStringLiteral("Waypoint\tDescription\tDistance\tBearing\tPlaced\tLogged\n"));
}

void TestCli::fileWithoutWaypoints()
{
    // Tracks and routes alone are no failure: the list is empty, and says why.
    QTemporaryDir dir;
    const QString file = dir.filePath("tracks.gpx");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Three tracks and one route, so that the message needs both the plural and the singular.
    out.write(GpxFile("<trk/><trk/><trk/><rte/>"));
    out.close();
    const Run r = RunCli({"list", file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QStringLiteral("No waypoints in this file: 3 tracks, 1 route\n"));
    QCOMPARE(r.out, QStringLiteral("Waypoint\tDescription\tDistance\tBearing\tPlaced\tLogged\n"));
}

void TestCli::specialFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO without a writer") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("device") << "device";
    QTest::newRow("link to a device") << "link to device";
    QTest::newRow("folder") << "folder";
}

// Each row puts something that is not a regular file, or a link to such a thing, at the path the
// tool is given. The tool has to look at what a link leads to, because judging the link alone
// would let the "link to" rows through.
void TestCli::specialFilesRefused()
{
#if WAYFOLD_POSIX_TESTS
    // Refused at once, never opened: a FIFO's open would wait for a writer,
    // a device might never end.
    QFETCH(QString, kind);
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("named.gpx");
    const QString target = dir.filePath("target");
    if (kind.contains("fifo")) {
        // A plain row puts the FIFO at the path itself. A "link to" row puts it at the target, and
        // the link made further down then stands at the path. The device rows work the same way.
        QCOMPARE(mkfifo(QFile::encodeName(kind == "fifo" ? path : target).constData(), 0600), 0);
    } else if (kind.contains("device")) {
        // A node of its own, never the machine's /dev/zero.
        if (mknod(QFile::encodeName(kind == "device" ? path : target).constData(), S_IFCHR | 0666,
                  makedev(1, 5)) != 0)
            QSKIP("device nodes cannot be made here");
    } else {
        QVERIFY(QDir(dir.path()).mkdir("named.gpx"));
    }
    if (kind.startsWith("link"))
        QVERIFY(QFile::link(target, path));
    // Two commands with quite different output must refuse alike. The whole of standard error is
    // compared, so a second message or a note from a later step would fail the test.
    for (const char* command : {"list", "info"}) {
        const Run r = RunCli({command, path});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, "Load failed: " + path + " is not a regular file\n");
    }
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}

void TestCli::standardInputPipe()
{
    // The one stream read: what is piped in, named /dev/stdin.
    TestEnv env;
    QFile in(FixturePath("three.gpx"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QProcess p;
    p.start(QStringLiteral(WAYFOLD_CLI), {"list", "/dev/stdin"});
    QVERIFY(p.waitForStarted());
    // QProcess buffers what is written and sends it while waitForFinished runs, so this does not
    // block on a full pipe.
    p.write(in.readAll());
    // Closing the channel is what gives the tool its end of file. Without it the tool would go on
    // waiting for more input until the wait below runs out.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput().count('\n'), 4);
}

// The texts for both streams are beginnings, not whole outputs, and an empty one means that the
// stream must stay empty. So help and version go to standard output alone and a usage error to
// standard error alone.
void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString cli = QStringLiteral(WAYFOLD_CLI);
    QTest::newRow("cli --help") << cli << QStringList{"--help"} << 0 << "usage: wayfold-cli list"
                                << "";
    // The help option wins even after a command and a file name, and x.gpx does not have to exist,
    // because nothing is loaded.
    QTest::newRow("cli -h after a command")
        << cli << QStringList{"list", "x.gpx", "-h"} << 0 << "usage: wayfold-cli list"
        << "";
    QTest::newRow("cli --version")
        << cli << QStringList{"--version"} << 0 << "wayfold-cli 1.3.4.721\n"
        << "";
    QTest::newRow("cli unknown option") << cli << QStringList{"list", "x.gpx", "--bogus"} << 2 << ""
                                        << "usage: wayfold-cli";
#ifdef WAYFOLD_APP
    // These rows are there only where the window program is built along with the tool.
    const QString app = QStringLiteral(WAYFOLD_APP);
    QTest::newRow("wayfold --help, no display")
        << app << QStringList{"--help"} << 0 << "usage: wayfold [FILE]..."
        << "";
    QTest::newRow("wayfold -h") << app << QStringList{"-h"} << 0 << "usage: wayfold [FILE]..."
                                << "";
    QTest::newRow("wayfold --version, no display")
        << app << QStringList{"--version"} << 0 << "wayfold 1.3.4.721\n"
        << "";
    // -platform belongs to Qt and not to the program, so the program's own check for unknown
    // options must let it pass with its value and still answer --version.
    QTest::newRow("wayfold Qt's own option passes")
        << app << QStringList{"-platform", "offscreen", "--version"} << 0 << "wayfold 1.3.4.721\n"
        << "";
    QTest::newRow("wayfold unknown option") << app << QStringList{"--bogus", "a.gpx"} << 2 << ""
                                            << "wayfold: Unknown option 'bogus'.";
#endif
}

void TestCli::helpAndVersion()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestEnv env;
    // Run without a display, so help, version and the refusal of an option must all come before
    // the window program needs a screen.
    const Run r = RunProgram(program, args, QStringLiteral("C.UTF-8"), true);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
}

namespace {

// Caches with ratings, sizes, owners and dates along a track; C1-C3 lie on
// the track's line (at 50.000 N), C4 500 m north of it, C5 far off.
QByteArray MoreFiltersGpx()
{
    // Builds one cache. A null difficulty leaves the rating out altogether and a null found date
    // leaves out the logs, which gives the filter rows a cache without a rating and caches that
    // were never found.
    const auto cache = [](const char* lat, const char* lon, const char* name, const char* type,
                          const char* d, const char* t, const char* size, const char* owner,
                          const char* placed, const char* found) {
        QByteArray body = QByteArray("<groundspeak:type>") + type + "</groundspeak:type>";
        if (d)
            body += QByteArray("<groundspeak:difficulty>") + d + "</groundspeak:difficulty>";
        body += QByteArray("<groundspeak:terrain>") + t + "</groundspeak:terrain>";
        body += QByteArray("<groundspeak:container>") + size + "</groundspeak:container>";
        body += QByteArray("<groundspeak:owner>") + owner + "</groundspeak:owner>";
        if (found)
            body += QByteArray("<groundspeak:logs><groundspeak:log><groundspeak:date>") + found +
                    "</groundspeak:date><groundspeak:type>Found it</groundspeak:type>"
                    "</groundspeak:log></groundspeak:logs>";
        return Wpt(lat, lon, name, "Geocache", body, placed);
    };
    // What a GSAK export says of the user's own data: C2 flagged, C3 corrected.
    const auto gsak = [](QByteArray wpt, const char* values) {
        // Puts the extension in front of the closing tag. The waypoint is taken by value because
        // replace() changes the array it is called on.
        return wpt.replace("</wpt>", QByteArray("<gsak:wptExtension>") + values +
                                         "</gsak:wptExtension></wpt>");
    };
    // At 50 N a hundredth of a degree of longitude is about 716 m, so C1 and C3 each lie that far
    // from C2. The track runs from 13.995 to 14.025 E, past C1, C2 and C3, and its middle point
    // has an unreadable latitude: the route must be joined across it.
    return GpxFile(cache("50.0", "14.00", "C1", "Traditional Cache", "1.5", "1", "Micro", "Anna",
                         "2010-05-01T00:00:00Z", "2024-01-02T00:00:00Z") +
                   gsak(cache("50.0", "14.01", "C2", "Multi-cache", "3", "2.5", "Small", "Bert",
                              "2015-01-01T00:00:00Z", nullptr),
                        "<gsak:UserFlag>true</gsak:UserFlag>") +
                   gsak(cache("50.0", "14.02", "C3", "Traditional Cache", nullptr, "4", "Regular",
                              "anna k", "2020-06-30T00:00:00Z", "2019-01-01T00:00:00Z"),
                        "<gsak:LatBeforeCorrect>50.2</gsak:LatBeforeCorrect>"
                        "<gsak:LonBeforeCorrect>14.2</gsak:LonBeforeCorrect>") +
                   cache("50.0045", "14.01", "C4", "Unknown Cache", "5", "5", "Not chosen", "Cleo",
                         "2021-01-01T00:00:00Z", nullptr) +
                   cache("51.0", "15.0", "C5", "Traditional Cache", "2", "1.5", "Large", "Dan",
                         nullptr, "2025-03-03T00:00:00Z") +
                   "<trk><name>Walk</name><trkseg><trkpt lat=\"50.0\" lon=\"13.995\"/>"
                   "<trkpt lat=\"bad\" lon=\"14\"/><trkpt lat=\"50.0\" lon=\"14.025\"/>"
                   "</trkseg></trk>");
}

// Returns void because QVERIFY returns without a value when it fails. A failure ends this helper
// only, not the test that called it, though the test is still marked as failed. The file is closed
// when the function ends, so the tool started afterwards sees all the bytes.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The first column of the text list without its title line. Empty parts are skipped, so the final
// newline adds no name; output that is empty gives an empty list.
QStringList Names(const QString& out)
{
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    QStringList names;
    for (const QString& line : lines)
        names << line.section(u'\t', 0, 0);
    return names;
}

} // namespace

void TestCli::moreFilters_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("names");
    // The bounds belong to the range: C2 with exactly 3 is in. C4 with 5 is out, and so is C3,
    // which has no difficulty in the file.
    QTest::newRow("difficulty: no rating only with the whole range")
        << QStringList{"--difficulty", "1-3"} << QStringList{"C1", "C2", "C5"};
    // The full range 1-5 acts as no filter at all, which is why C3 without a rating comes back.
    QTest::newRow("whole difficulty range keeps the unrated")
        << QStringList{"--difficulty", "1-5"} << QStringList{"C1", "C2", "C3", "C4", "C5"};
    QTest::newRow("terrain of one value") << QStringList{"--terrain", "2.5"} << QStringList{"C2"};
    QTest::newRow("sizes") << QStringList{"--size", "micro,not chosen"} << QStringList{"C1", "C4"};
    // A type can be given by name or by number in one list; 4 stands for the type of C4, "Unknown
    // Cache".
    QTest::newRow("types by name and number")
        << QStringList{"--type", "multi,4"} << QStringList{"C2", "C4"};
    // Finds "Anna" and "anna k", so the comparison ignores case and the text need not be the whole
    // owner.
    QTest::newRow("owner, folded") << QStringList{"--owner", "ANNA"} << QStringList{"C1", "C3"};
    // C3 was placed on the day itself and is kept; C4 is later. C5 has no placed date and is left
    // out.
    QTest::newRow("placed after: that day counts")
        << QStringList{"--placed-after", "2020-06-30"} << QStringList{"C3", "C4"};
    // C2 was placed on the day itself and is left out, so "after" and "before" the same day never
    // both give one cache. C5 without a date fails this one too.
    QTest::newRow("placed before: that day does not; no date never")
        << QStringList{"--placed-before", "2015-01-01"} << QStringList{"C1"};
    // C2 and C4 have no log and count as not found for long enough. C3 was last found in 2019. C1,
    // found on 2 January 2024, falls just outside.
    QTest::newRow("last found before: never found counts")
        << QStringList{"--last-found-before", "2024-01-01"} << QStringList{"C2", "C3", "C4"};
    // C1 and C3 are about 716 m from the point and C4 about 500 m, so 800 m takes in four caches
    // and leaves out C5 alone.
    QTest::newRow("near") << QStringList{"--near", "50.0,14.01", "--radius", "800m"}
                          << QStringList{"C1", "C2", "C3", "C4"};
    // 1000 ft are about 305 m, less than the way to any neighbour. A foot taken for a metre would
    // bring in all four near caches.
    QTest::newRow("near in feet") << QStringList{"--near", "50.0,14.01", "--radius", "1000ft"}
                                  << QStringList{"C2"};
    // The test puts the path of its own GPX file in place of "@", so one file gives both the
    // caches and the route. With 300 m C4, about 500 m north of the line, stays out.
    QTest::newRow("route: the track's own file")
        << QStringList{"--route", "@", "--radius", "300m"} << QStringList{"C1", "C2", "C3"};
    QTest::newRow("route, wider") << QStringList{"--route", "@", "--radius", "0.5km"}
                                  << QStringList{"C1", "C2", "C3", "C4"};
    QTest::newRow("flagged") << QStringList{"--flagged"} << QStringList{"C2"};
    QTest::newRow("corrected") << QStringList{"--corrected"} << QStringList{"C3"};
    // The route leaves C1 to C4, the type leaves C1 and C3 of these, and the terrain drops C3 with
    // its 4.
    QTest::newRow("filters combine with AND")
        << QStringList{"--route", "@",           "--radius",  "1km",
                       "--type",  "traditional", "--terrain", "1-3"}
        << QStringList{"C1"};
}

void TestCli::moreFilters()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, names);
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("more.gpx");
    WriteFile(path, MoreFiltersGpx());
    options.replaceInStrings(QStringLiteral("@"), path);
    // The sort by name is set first, so the expected lists can be in the order C1 to C5 whatever
    // the filter.
    const Run r = RunCli(QStringList{"list", path, "--sort", "1"} + options);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Names(r.out), names);
}

void TestCli::addedFiltersForDevices()
{
    // The facts the open leaves for later are read for the export's filter too.
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("more.gpx");
    WriteFile(path, MoreFiltersGpx());
    const QString out = dir.filePath("out.gpx");
    // Both filters must hold: C1 has 1.5 and Micro, C5 has 2 and Large. C2 with 3 and Small fails
    // both.
    const Run r = RunCli({"gpx", path, out, "--difficulty", "1-2", "--size", "micro,large"});
    QCOMPARE(r.exitCode, 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("<name>C1</name>"));
    QVERIFY(written.contains("<name>C5</name>"));
    QVERIFY(!written.contains("<name>C2</name>"));
}

void TestCli::routeFileThatCannotBeRead()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("more.gpx");
    WriteFile(path, MoreFiltersGpx());
    const QString broken = dir.filePath("broken-route.gpx");
    // The track point is never closed, so the file starts like a GPX file and turns out not to be
    // well-formed XML only further on.
    WriteFile(broken, "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"></gpx>");
    // A broken file, a missing one and a folder. The route is the value of an option, so each
    // gives the usage code 2 and not the load code 1, and no row is printed, since a list without
    // its filter would look like an answer.
    for (const QString& route : {broken, dir.filePath("missing-route.gpx"), dir.path()}) {
        const Run r = RunCli({"list", path, "--route", route, "--radius", "1km"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QFileInfo(route).fileName()), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
}

// Commands that must be refused for how they are written. The files named here need not exist: the
// arguments are checked before anything is loaded, as a load failure would give exit code 1
// instead of 2.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate", "x.gpx"};
    QTest::newRow("no file") << QStringList{"list"};
    QTest::newRow("stats without a file") << QStringList{"stats", "--json"};
    QTest::newRow("changes without a file") << QStringList{"changes", "--json"};
    // Month 13 has the right shape for a date but is no day, so looking at the shape alone is not
    // enough.
    QTest::newRow("changes since no day")
        << QStringList{"changes", "a.gpx", "--since", "2026-13-01"};
    QTest::newRow("changes since without a day") << QStringList{"changes", "a.gpx", "--since"};
    QTest::newRow("remember and not")
        << QStringList{"list", "a.gpx", "--remember", "--no-remember"};
    QTest::newRow("unknown option after files") << QStringList{"list", "a.gpx", "b.gpx", "--x"};
    QTest::newRow("unknown option among files") << QStringList{"info", "a.gpx", "--x", "b.gpx"};
    QTest::newRow("bad sort") << QStringList{"list", "a.gpx", "--sort", "x"};
    QTest::newRow("sort without value") << QStringList{"list", "a.gpx", "--sort"};
    // The sign of the key gives the direction and its size the column, and 0 names no column.
    QTest::newRow("sort zero") << QStringList{"list", "a.gpx", "--sort", "0"};
    QTest::newRow("sort past the columns") << QStringList{"list", "a.gpx", "--sort", "19"};
    // The limit must hold for the size of the key and not for its signed value: -19 is less than
    // any upper bound and would pass a check that forgot the sign.
    QTest::newRow("sort past the columns, descending")
        << QStringList{"list", "a.gpx", "--sort", "-19"};
    QTest::newRow("unknown column") << QStringList{"list", "a.gpx", "--columns", "name,nope"};
    QTest::newRow("no columns") << QStringList{"list", "a.gpx", "--columns", ""};
    QTest::newRow("difficulty not a number") << QStringList{"list", "a.gpx", "--difficulty", "x"};
    // Ratings start at 1, so a range that reaches below it is refused rather than cut off.
    QTest::newRow("difficulty out of 1-5") << QStringList{"list", "a.gpx", "--difficulty", "0.5-2"};
    QTest::newRow("terrain reversed") << QStringList{"list", "a.gpx", "--terrain", "3-1"};
    // Ratings come in half steps, so 2.3 can be no cache's rating and is taken for a slip.
    QTest::newRow("terrain between steps") << QStringList{"list", "a.gpx", "--terrain", "1-2.3"};
    QTest::newRow("unknown size") << QStringList{"list", "a.gpx", "--size", "micro,huge"};
    QTest::newRow("unknown type") << QStringList{"list", "a.gpx", "--type", "traditional,x"};
    QTest::newRow("bad day") << QStringList{"list", "a.gpx", "--placed-after", "2020-02-30"};
    QTest::newRow("day not ISO") << QStringList{"list", "a.gpx", "--placed-before", "1.2.2020"};
    // The position and the radius need each other; the row "radius alone" is the other half of
    // this rule.
    QTest::newRow("near without radius") << QStringList{"list", "a.gpx", "--near", "50,14"};
    // A bare number is refused, because 2 could be kilometres as well as miles.
    QTest::newRow("radius without unit")
        << QStringList{"list", "a.gpx", "--near", "50,14", "--radius", "2"};
    QTest::newRow("radius of no unit we know")
        << QStringList{"list", "a.gpx", "--near", "50,14", "--radius", "2 leagues"};
    QTest::newRow("radius alone") << QStringList{"list", "a.gpx", "--radius", "2km"};
    QTest::newRow("near off the earth")
        << QStringList{"list", "a.gpx", "--near", "95,14", "--radius", "2km"};
    QTest::newRow("bad home") << QStringList{"list", "a.gpx", "--home", "52.5"};
    QTest::newRow("home north of the pole") << QStringList{"list", "a.gpx", "--home", "90.5,0"};
    QTest::newRow("bad units") << QStringList{"list", "a.gpx", "--units", "imperial"};
    QTest::newRow("bad coord") << QStringList{"list", "a.gpx", "--coord", "dms"};
    QTest::newRow("page without name") << QStringList{"page", "a.gpx"};
    // "--hint" is the start of the real option "--hints": a shortened name must not be accepted in
    // its place.
    QTest::newRow("page unknown option") << QStringList{"page", "a.gpx", "A", "--hint"};
    QTest::newRow("export without output") << QStringList{"export", "a.gpx"};
    QTest::newRow("export to an option") << QStringList{"export", "a.gpx", "b.gpx", "--o"};
    QTest::newRow("bad kind") << QStringList{"list", "a.gpx", "--kind", "Benchmark"};
    QTest::newRow("filter without value") << QStringList{"list", "a.gpx", "--filter"};
    QTest::newRow("export bad coord") << QStringList{"export", "a.gpx", "o.psp", "--coord", "x"};
    QTest::newRow("mark without mark") << QStringList{"mark", "GC1001"};
    // Blanks around a code are not counted, so this is a code of one letter and too short.
    QTest::newRow("mark with a one-letter code") << QStringList{"mark", " G ", "found"};
    QTest::newRow("mark with a 21-letter code") << QStringList{"mark", QString(21, 'A'), "found"};
    QTest::newRow("mark unknown") << QStringList{"mark", "GC1001", "lost"};
    QTest::newRow("mark bad date") << QStringList{"mark", "GC1001", "found", "--date", "yesterday"};
    QTest::newRow("mark date with a bad time")
        << QStringList{"mark", "GC1001", "found", "--date", "2024-03-01T25:99"};
    QTest::newRow("mark date with words after it")
        << QStringList{"mark", "GC1001", "found", "--date", "2024-03-01 noon"};
    QTest::newRow("mark date with a bad zone")
        << QStringList{"mark", "GC1001", "found", "--date", "2024-03-01T12:00+99:00"};
    // 64 KB are 65536 characters here, so 65537 is the first length that is refused.
    QTest::newRow("mark text over 64 KB")
        << QStringList{"mark", "GC1001", "found", "--text", QString(65537, 'x')};
    // Clearing takes a mark away, so there is nothing a date could belong to.
    QTest::newRow("clear with a date")
        << QStringList{"mark", "GC1001", "clear", "--date", "2024-01-01"};
    QTest::newRow("note without text") << QStringList{"note", "GC1001"};
    QTest::newRow("correct north of the pole") << QStringList{"correct", "GC1001", "90.5,0"};
    QTest::newRow("correct not a position") << QStringList{"correct", "GC1001", "here"};
    QTest::newRow("flag maybe") << QStringList{"flag", "GC1001", "maybe"};
    QTest::newRow("fieldnotes nothing") << QStringList{"fieldnotes"};
    QTest::newRow("fieldnotes export without file") << QStringList{"fieldnotes", "export"};
    // The filters choose among the rows of a file. Without one there are no rows to choose from,
    // so the option is refused and not silently ignored.
    QTest::newRow("fieldnotes filter without files")
        << QStringList{"fieldnotes", "export", "o.txt", "--hide-found"};
    QTest::newRow("userdata unknown option") << QStringList{"userdata", "--xml"};
#ifdef WAYFOLD_CLI_MAP
    QTest::newRow("map without output") << QStringList{"map", "a.gpx"};
    QTest::newRow("map bad size") << QStringList{"map", "a.gpx", "o.png", "--size", "800"};
    QTest::newRow("map huge size") << QStringList{"map", "a.gpx", "o.png", "--size", "99999x10"};
    QTest::newRow("map bad zoom") << QStringList{"map", "a.gpx", "o.png", "--zoom", "20"};
    QTest::newRow("map bad center") << QStringList{"map", "a.gpx", "o.png", "--center", "52"};
    QTest::newRow("map center south of the pole")
        << QStringList{"map", "a.gpx", "o.png", "--center", "-91,0"};
    QTest::newRow("map center past the antimeridian")
        << QStringList{"map", "a.gpx", "o.png", "--center", "0,180.5"};
    QTest::newRow("map bad kind") << QStringList{"map", "a.gpx", "o.png", "--kind", "nothing"};
    QTest::newRow("map filter without text") << QStringList{"map", "a.gpx", "o.png", "--filter"};
    QTest::newRow("map empty background")
        << QStringList{"map", "a.gpx", "o.png", "--background", ""};
#endif
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    TestEnv env;
    const Run r = RunCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
    // Nothing may stand on standard output, so a script that reads it cannot take a usage text for
    // data.
    QCOMPARE(r.out, QString());
    // A bad value is refused before the store is touched.
    QVERIFY(!QFileInfo::exists(StorePath()));
}

void TestCli::userDataCommands()
{
    TestEnv env;
    const QString three = FixturePath("three.gpx");
    // The order matters. The code is first given as gc1001 and then as GC1001, which must be one
    // and the same cache. The flag goes on, off and on again, so the last command decides.
    const QList<QStringList> changes{
        {"mark", "gc1001", "dnf", "--date", "2024-03-01T10:00:00Z", "--text", "no \"luck\""},
        {"mark", "GC1000", "found", "--date", "2024-03-02T09:30:00+01:00"},
        {"note", "GC1001", "bring a torch"},
        {"correct", "GC1001", "N 52 30.000, E 5 45.000"},
        {"flag", "GC1001", "on"},
        {"flag", "GC1001", "off"},
        {"flag", "GC1001", "on"},
    };
    for (const QStringList& change : changes) {
        const Run r = RunCli(change);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
    }

    const Run list = RunCli({"list", three, "--json", "--home", "52,5"});
    QCOMPARE(list.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(list.out.toUtf8()).array();
    // The rows are told apart by the spelling in the GPX file: the mark given to GC1000 must show
    // at the row the file calls gc1000. The last branch takes what is left, which is GC0FFF.
    QJsonObject gc1001, gc1000, gc0fff;
    for (const auto& row : rows) {
        const QString name = row.toObject()["name"].toString();
        (name == "GC1001" ? gc1001 : name == "gc1000" ? gc1000 : gc0fff) = row.toObject();
    }
    QCOMPARE(gc1001["mark"].toString(), "dnf");
    QCOMPARE(gc1001["markDate"].toString(), "2024-03-01T10:00:00Z");
    QCOMPARE(gc1001["note"].toString(), "bring a torch");
    QCOMPARE(gc1001["flag"].toBool(), true);
    // The listing's position stays; the distance is the corrected one's.
    QCOMPARE(gc1001["lat"].toDouble(), 52.5);
    QCOMPARE(gc1001["lon"].toDouble(), 5.5);
    QCOMPARE(gc1001["corrected"].toObject()["lat"].toDouble(), 52.5);
    QCOMPARE(gc1001["corrected"].toObject()["lon"].toDouble(), 5.75);
    // From the corrected position at 5.75 E the distance is 75.4 km; from the listed one at 5.5 E
    // it would be the 65.1 km of listText.
    QCOMPARE(gc1001["texts"].toArray()[2].toString(), "75.4 km");
    QCOMPARE(gc1000["mark"].toString(), "found");
    // 09:30 at one hour east of Greenwich is 08:30 UTC. Times are given back in UTC whatever zone
    // they were entered in.
    QCOMPARE(gc1000["markDate"].toString(), "2024-03-02T08:30:00Z");
    QVERIFY(gc1000["corrected"].isNull() && gc1000["note"].isNull());
    QVERIFY(gc0fff["mark"].isNull() && gc0fff["markDate"].isNull());
    QCOMPARE(gc0fff["flag"].toBool(), false);
    // Found counts for --hide-found.
    const Run hidden = RunCli({"list", three, "--hide-found"});
    // The title and two rows. gc1000 goes, while GC1001 stays although it has a mark, because
    // "dnf" is no find.
    QCOMPARE(hidden.out.count('\n'), 3);

    const Run all = RunCli({"userdata", "--json"});
    QCOMPARE(all.exitCode, 0);
    const QJsonArray stored = QJsonDocument::fromJson(all.out.toUtf8()).array();
    // Seven commands but two caches: changes to the same code go into one record. GC1001 comes
    // second, after GC1000.
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[1].toObject()["draft"].toString(), "no \"luck\"");

    // Field notes of all marks, newest first; then only the new ones.
    QTemporaryDir dir;
    const Run out = RunCli({"fieldnotes", "export", dir.filePath("all.txt")});
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(out.out, "Wrote 2 field notes to " + dir.filePath("all.txt") + "\n");
    QFile all8(dir.filePath("all.txt"));
    QVERIFY(all8.open(QIODevice::ReadOnly));
    // Each code is spelled as it was typed with its mark, and the seconds are dropped from the
    // time. The double quotes in the text become single ones, since a double quote ends the field
    // in this format.
    const QString expected = QStringLiteral("GC1000,2024-03-02T08:30Z,Found it,\"\"\r\n"
                                            "gc1001,2024-03-01T10:00Z,Didn't find it,"
                                            "\"no 'luck'\"\r\n");
    // The encoder writes no byte order mark here, so the two bytes FF FE are put in front by hand.
    // They are part of what the exported file must contain.
    QStringEncoder utf16le(QStringConverter::Utf16LE);
    QCOMPARE(all8.readAll(), "\xFF\xFE" + QByteArray(utf16le(expected)));
    // Dated 2023, this mark is older than both that were exported above, yet it is the only one
    // --new writes. What counts is whether a mark has been exported, not how recent its date is.
    QVERIFY(RunCli({"mark", "GC0FFF", "note", "--date", "2023-01-01"}).exitCode == 0);
    QCOMPARE(RunCli({"fieldnotes", "export", dir.filePath("new.txt"), "--new"}).out,
             "Wrote 1 field notes to " + dir.filePath("new.txt") + "\n");
    // Only the shown rows of a file.
    QCOMPARE(
        RunCli({"fieldnotes", "export", dir.filePath("shown.txt"), three, "--filter", "zwei"}).out,
        "Wrote 1 field notes to " + dir.filePath("shown.txt") + "\n");

    // Read back: one newer, one older, one new code, one bad line.
    QVERIFY(WriteBytes(dir.filePath("in.txt"), "GC1001,2024-03-05T10:00:00Z,Found it,\"at last\"\n"
                                               "GC1000,2024-01-01T10:00Z,Didn't find it,\"\"\n"
                                               "GC9999,2024-03-05T10:00Z,Write note,\"elsewhere\"\n"
                                               "GC1,,Found it,\"\"\n"));
    // GC1001 is updated, as 5 March is later than its mark of 1 March. GC1000 keeps its mark of 2
    // March against one from January. GC9999 is added although no file here has that cache, and
    // the fourth line has no time and is refused.
    const Run in = RunCli({"fieldnotes", "import", dir.filePath("in.txt")});
    // A refused line does not fail the run: the other lines are taken, and the message gives the
    // number of the bad one.
    QCOMPARE(in.exitCode, 0);
    QCOMPARE(in.out, "Field notes read: 1 added, 1 updated, 1 kept, 1 refused.\n"
                     "Line 4: the time is not YYYY-MM-DDTHH:MMZ\n");
    QCOMPARE(RunCli({"fieldnotes", "import", dir.filePath("missing.txt")}).exitCode, 1);

    // A store that cannot be used: exit 4 with the reason, the file as it was.
    QVERIFY(WriteBytes(StorePath(), "not a database"));
    // A command that writes must stop at a damaged store. The bytes are compared below because
    // replacing the file with a fresh, empty store would destroy what might still be rescued from
    // it.
    const Run refused = RunCli({"flag", "GC1001", "off"});
    QCOMPARE(refused.exitCode, 4);
    QVERIFY2(refused.err.contains(StorePath() + ": the file is damaged"), qPrintable(refused.err));
    QFile damaged(StorePath());
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    QCOMPARE(damaged.readAll(), QByteArray("not a database"));
    // Reading commands work on without it and say why.
    const Run listed = RunCli({"list", three});
    QCOMPARE(listed.exitCode, 0);
    QVERIFY(listed.err.contains("Your own data cannot be used"));
    // This command has nothing to show but the store, so it cannot go on without it as list does.
    QCOMPARE(RunCli({"userdata"}).exitCode, 4);
}

void TestCli::pageAndHints()
{
    TestEnv env;
    const Run r = RunCli({"page", FixturePath("three.gpx"), "GC1001"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QVERIFY(r.out.startsWith("<html>"));
    QVERIFY(r.out.contains(QStringLiteral("<strong>M\u00fchlenweg</strong>")));
    QVERIFY(r.out.contains("<strong>GC1001<br>N 52.50000&nbsp;&nbsp;&nbsp;E 5.50000</strong>"));
    // The cache has no hints: no link to an empty page.
    QVERIFY(!r.out.contains("#hints"));
    QVERIFY(r.out.contains(
        QStringLiteral("Sch\u00f6n! <img src=\"ismile\" border=\"0\" hspace=\"2\">")));

    // The page is the one the viewer gets: a plain-text description keeps
    // its lines.
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.gpx");
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The description is marked as plain text, with a "<" and an empty line in it. The page must
    // show the sign as a character and turn each of the two line ends into a <br>.
    file.write(GpxFile(Wpt("52", "5", "GC7", "Geocache",
                           "<groundspeak:long_description html=\"false\">WP1 : a &lt; b\n\nWP2"
                           "</groundspeak:long_description>")));
    file.close();
    const Run lines = RunCli({"page", plain, "GC7"});
    QCOMPARE(lines.exitCode, 0);
    CWayfoldDoc doc;
    QVERIFY(doc.OnOpenDocument(plain));
    // The page is built a second time in this process from the same file and compared whole, so
    // the tool cannot drift away from what the library gives the viewer.
    QCOMPARE(lines.out, BuildCachePageOfName(doc, "GC7").strPage);
    QVERIFY(lines.out.contains("<td colspan=\"3\">WP1 : a &lt; b<br><br>WP2</td>"));

    // GC1001 has no hints, and still the hints page is made and the exit code is 0. The page does
    // not name the cache.
    const Run hints = RunCli({"page", FixturePath("three.gpx"), "GC1001", "--hints"});
    QCOMPARE(hints.exitCode, 0);
    QVERIFY(hints.out.contains("<title>Hints</title>"));
    QVERIFY(!hints.out.contains("GC1001"));

    // The stored settings change the page; --coord overrides the notation.
    WriteProfileInt("Settings", "ShowHints", 1);
    WriteProfileInt("Settings", "ExternalLinks", 1);
    WriteProfileInt("Settings", "Coord", 0);
    // The stored notation is 0, but the page must come out in degrees and minutes, since the
    // option goes before the setting. The links come from the setting ExternalLinks, as no option
    // here asks for them.
    const Run stored = RunCli({"page", FixturePath("three.gpx"), "GC1001", "--coord", "dm"});
    QCOMPARE(stored.exitCode, 0);
    QVERIFY(!stored.out.contains("#hints"));
    QVERIFY2(stored.out.contains(QStringLiteral("<a href=\"http://www.example.org/cache/GC1001\">"
                                                "GC1001</a><br>N 52\u00b0 30.000&nbsp;&nbsp;&nbsp;"
                                                "E 5\u00b0 30.000</strong>")),
             qPrintable(stored.out));

    // A name that no waypoint has still gives a page.
    const Run none = RunCli({"page", FixturePath("three.gpx"), "GC9999"});
    // The page is empty but for its labels, and the exit code says success: an unknown name is no
    // failed load.
    QCOMPARE(none.exitCode, 0);
    QVERIFY(none.out.contains("<strong>By </strong>"));
}

void TestCli::todaysPages()
{
    TestEnv env;
    const Run r = RunCli({"page", FixturePath("today.gpx"), "PK2002"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    for (const char* part : {"<img src=\"wptparking\"", "<strong>Parking for Three Stages</strong>",
                             "<font size=\"-1\">Flag, Green</font>", "<td>Free on Sundays</td>"})
        QVERIFY2(r.out.contains(QLatin1String(part)), part);
    // A parking area is no cache, so the line with its ratings must be left out and not shown with
    // empty values.
    QVERIFY(!r.out.contains(QStringLiteral("Difficulty")));
    const Run lab = RunCli({"page", FixturePath("today.gpx"), "LAB1"});
    QVERIFY(lab.out.contains(QStringLiteral("<img src=\"labbig\"")));
    QVERIFY(lab.out.contains(
        QStringLiteral("Attributes: Dogs, <s>Night &lt;b&gt;cache&lt;/b&gt;</s></font>")));
    // A waypoint without hints gets a page with an empty cell, not an error.
    const Run hints = RunCli({"page", FixturePath("today.gpx"), "SPRING", "--hints"});
    QCOMPARE(hints.exitCode, 0);
    QVERIFY(hints.out.contains(QStringLiteral("<tr><td></td></tr>")));
}

void TestCli::infoPage()
{
    TestEnv env;
    const Run r = RunCli({"info", FixturePath("three.gpx")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QVERIFY(r.out.contains("<td>" + FixturePath("three.gpx") + "</td>"));
    QVERIFY(r.out.contains("Small file for the command-line tests"));
    QVERIFY(r.out.contains("<td>Wayfold</td>"));
    QVERIFY(r.out.contains("Caches:</td><td>3</td>"));

    // GPX 1.1 keeps these in its metadata.
    const Run today = RunCli({"info", FixturePath("today.gpx")});
    QCOMPARE(today.exitCode, 0);
    QVERIFY(today.out.contains("<td>A GPX 1.1 file as today's tools write it</td>"));
    QVERIFY(today.out.contains("Author:</td><td>Wayfold tests</td>"));
    // Two caches, and two waypoints that are none.
    QVERIFY(today.out.contains("Caches:</td><td>2</td></tr>\n\t<tr><td valign=\"top\">"
                               "Waypoints:</td><td>2</td>"));
}

void TestCli::exportFile()
{
#if WAYFOLD_POSIX_TESTS
    // The file is compared as raw bytes in hex, so byte order and field widths are pinned and not
    // just the values.
    TestEnv env;
    QTemporaryDir dir;
    const QString out = dir.filePath("three.psp");
    const Run r = RunCli({"export", FixturePath("three.gpx"), out});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.left(14).toHex(), QByteArray("316e695020000000080000000300"));
    // A new run numbers from 1, in file order: GC1001 first.
    QCOMPARE(bytes.mid(32, 2).toHex(), QByteArray("0100"));
    QCOMPARE(bytes.mid(32 + 29, 13).toHex(), QByteArray("06470043003100300030003100"));

    // The folders on the way to the file are missing. The tool must not make them, and the input
    // was fine, so the code is 3 and not 1.
    const Run bad = RunCli({"export", FixturePath("three.gpx"), dir.filePath("no/such/x.psp")});
    QCOMPARE(bad.exitCode, 3);
    QVERIFY(bad.err.contains(dir.filePath("no/such/x.psp")));

    // A FIFO stays a FIFO, and nothing waits on it.
    const QString fifo = dir.filePath("pipe.psp");
    // If the export went through to the FIFO it would wait for a reader that never comes, and
    // RunCli would sit out its 60 seconds. If it replaced the FIFO, the last check would find a
    // regular file.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Run special = RunCli({"export", FixturePath("three.gpx"), fifo});
    QCOMPARE(special.exitCode, 3);
    QCOMPARE(special.err, "Export failed: \"" + fifo + "\" is not a regular file.\n");
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}

#ifdef WAYFOLD_CLI_MAP
namespace {
// The width and height in a PNG file's header, or (0, 0) for anything else.
QSize PngSize(const QString& path)
{
    // A PNG file starts with 8 bytes of signature, then a 4-byte length and the name IHDR, so the
    // width lies at byte 16 and the height at byte 20, and 24 bytes are enough. On a failure the
    // result is QSize(), which is -1 by -1 and so equals no size a test asks for.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QSize();
    const QByteArray b = f.read(24);
    if (b.size() < 24 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return QSize();
    // Reads four bytes with the highest first, for example 00 00 01 40 as 1 * 256 + 64 = 320. The
    // cast to quint8 is needed because char may be signed, and a byte from 80 hex up would then
    // fill the higher bits with ones.
    auto be = [&](int at) {
        return int(quint8(b[at]) << 24 | quint8(b[at + 1]) << 16 | quint8(b[at + 2]) << 8 |
                   quint8(b[at + 3]));
    };
    return QSize(be(16), be(20));
}
} // namespace

void TestCli::mapPicture()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString out = dir.filePath("map.png");
    const Run r = RunCli({"map", FixturePath("three.gpx"), out, "--size", "320x200"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(PngSize(out), QSize(320, 200));
    // The centre starts with a minus sign, so the tool must take it as the value of --center and
    // not as another option. With no --size the picture is 800 by 600.
    const Run centred = RunCli({"map", FixturePath("three.gpx"), out, "--zoom", "3", "--center",
                                "-33.5,151.25", "--background", "none"});
    QCOMPARE(centred.exitCode, 0);
    QCOMPARE(PngSize(out), QSize(800, 600));
    // The poles and the antimeridian themselves are positions.
    const Run corner = RunCli({"map", FixturePath("three.gpx"), out, "--zoom", "2", "--center",
                               "-90,180", "--size", "64x64"});
    QCOMPARE(corner.exitCode, 0);
    QCOMPARE(PngSize(out), QSize(64, 64));
    // All pictures go to the same file. The one before was 64 by 64, so the size below also shows
    // that this run replaced it.
    const Run filtered = RunCli({"map", FixturePath("three.gpx"), out, "--kind", "Multi",
                                 "--hide-found", "--filter", "GC"});
    QCOMPARE(filtered.exitCode, 0);
    QCOMPARE(PngSize(out), QSize(800, 600));

    // A file that cannot be read still gives the picture, on the plain
    // ground, and says why.
    const QString missing = dir.filePath("gone.mbtiles");
    const Run bad = RunCli({"map", FixturePath("three.gpx"), out, "--background", missing});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.err.contains("The MBTiles file \"" + missing + "\" cannot be read"),
             qPrintable(bad.err));
    QCOMPARE(PngSize(out), QSize(800, 600));
    // An MBTiles file is an SQLite database, and SQLite by default creates a database that is
    // missing. Looking for a background must not leave an empty file behind.
    QVERIFY(!QFile::exists(missing));

    const Run unwritable =
        RunCli({"map", FixturePath("three.gpx"), dir.filePath("no/such/map.png")});
    // Two failures with different codes: the picture that has nowhere to go gives 3, the GPX file
    // that is not there gives 1.
    QCOMPARE(unwritable.exitCode, 3);
    const Run unloadable = RunCli({"map", dir.filePath("none.gpx"), out});
    QCOMPARE(unloadable.exitCode, 1);
}

namespace {
#if WAYFOLD_POSIX_TESTS
// A tile server on the loopback interface in a child process of its own
// (this thread waits for the command): it gives every request `answer` and,
// with `flood`, then sends bytes until the client goes.
class ForkedTileServer
{
public:
    // After the fork the parent returns from here with the port known, and the child stays in the
    // loop below until it is killed or accept fails. It must never return, or a second copy of the
    // test run would go on beside the first.
    ForkedTileServer(const QByteArray& answer, bool flood)
    {
        m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at 0, so the system picks a free one, and getsockname then reads back
        // which it was. Test runs side by side cannot collide this way.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_nSocket < 0 || bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_nSocket, 8) != 0 ||
            getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_nPort = ntohs(address.sin_port);
        // The socket already listens when the process splits. A connection made before the child
        // reaches accept waits in the queue, so the test need not wait for the server to start.
        m_nPid = fork();
        // The parent leaves here, and so does a failed fork with -1, for which Port() gives 0.
        if (m_nPid != 0)
            return;
        // Writing to a connection the client has closed would otherwise end the process by signal.
        // Ignored, the write returns an error, which is how the flood below learns that the client
        // has gone.
        signal(SIGPIPE, SIG_IGN);
        // Each connection is served by a process of its own, as fast as the
        // client can take it, in parallel.
        signal(SIGCHLD, SIG_IGN);
        const QByteArray piece(64 * 1024, 'x');
        for (;;) {
            const int client = accept(m_nSocket, nullptr, nullptr);
            // _exit and not exit or return: the child holds copies of the test's objects and of
            // its buffered output, and must neither destroy the former nor print the latter a
            // second time.
            if (client < 0)
                _exit(0);
            if (fork() != 0) {
                // The process that accepts has to close its own copy, or the connection would stay
                // open after the serving process has closed its end. A failed fork also comes
                // through here, and the client then simply loses its connection.
                close(client);
                continue;
            }
            QByteArray request;
            char buffer[4096];
            // An HTTP request without a body ends at the first empty line. Reading up to it before
            // answering keeps the close from cutting off a request that is still on its way.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            // A copy for each connection. The port can be put in only now, because the rows of the
            // table are written before the server has one.
            QByteArray text = answer;
            text.replace("PORT", QByteArray::number(m_nPort));
            // The server closes each connection after its answer, so it says
            // so: a client that kept the connection for its next tile would
            // otherwise race the close, and on a busy machine wait out its
            // stall timeout instead of meeting the answer the row is about.
            if (!text.contains("Connection:"))
                text.replace("\r\n\r\n", "\r\nConnection: close\r\n\r\n");
            // A short or failed write counts as a client that has gone, and no flood is started
            // for it.
            bool open = write(client, text.constData(), size_t(text.size())) == text.size();
            while (open && flood)
                open = write(client, piece.constData(), size_t(piece.size())) > 0;
            close(client);
            _exit(0);
        }
    }
    // Kills the process that accepts and waits for it, so it does not stay behind as a zombie. The
    // processes serving single connections are not killed here; they end by themselves once their
    // client has closed.
    ~ForkedTileServer()
    {
        if (m_nPid > 0) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
        if (m_nSocket >= 0)
            close(m_nSocket);
    }
    // 0 when the socket or the fork failed, so a test has to check this before it builds an
    // address from it.
    int Port() const { return m_nPid > 0 ? m_nPort : 0; }

private:
    int m_nSocket = -1;
    int m_nPort = 0;
    // Above 0 in the test's process, 0 in the server itself, and -1 if no server was started. The
    // destructor goes by this, so it kills nothing when the constructor gave up early.
    pid_t m_nPid = -1;
};
#endif
} // namespace

// The answer is sent as it stands, but for PORT and an added Connection header. With flood set,
// bytes follow it without end. The reason is the part of the message after the host name and must
// match to the last character.
void TestCli::mapTileFailures_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                               << false << "the server answered 404 without a picture.";
    QTest::newRow("not a picture")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false
        << "a tile is not a picture.";
    QTest::newRow("redirect to another host")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://localhost:PORT/t.png\r\n"
                      "Content-Length: 0\r\n\r\n")
        << false
        << "the server sent the request on to another server (localhost), which is not "
           "followed.";
    // 3221225472 is 3 * 1024 * 1024 * 1024 and does not fit into a signed 32-bit number, so a
    // length kept in an int would show up in this message. 2097152 is 2 * 1024 * 1024.
    QTest::newRow("3 GB declared")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\n") << true
        << "the server offered a tile of 3221225472 bytes, more than the 2097152 a tile may have.";
    // No length is declared, so there is nothing to refuse beforehand: the limit has to be checked
    // while the bytes arrive.
    QTest::newRow("body without end")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << true
        << "the server sent a tile of more than the 2097152 bytes a "
           "tile may have.";
}

void TestCli::mapTileFailures()
{
#if WAYFOLD_POSIX_TESTS
    // The picture is made with what came, the problem is named on standard
    // error and the run fails; memory stays within a tile's cap, with the
    // view's many tiles asked for two at a time from a server that floods
    // each connection.
    QFETCH(QByteArray, answer);
    QFETCH(bool, flood);
    QFETCH(QString, reason);
    TestEnv env;
    // A local object, so the server runs until the test returns, after a failed check too, and the
    // destructor then ends it.
    ForkedTileServer server(answer, flood);
    QVERIFY(server.Port() > 0);
    WriteProfileString("Map", "TileUrl",
                       QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server.Port()));
    QTemporaryDir dir;
    const QString out = dir.filePath("map.png");
    // The child gets 1536 MB of address space. That is well above the 400 MB checked below and is
    // the backstop: a run that keeps everything it receives fails there instead of filling the
    // machine's memory.
    const Run r = RunProgram(QStringLiteral(WAYFOLD_CLI),
                             {"map", FixturePath("three.gpx"), out, "--background", "online"},
                             QStringLiteral("C.UTF-8"), false, 1536LL * 1024 * 1024);
    // All the tiles failing the same way must give one message and not one for each tile, since
    // the whole of standard error is compared.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "No map tiles could be fetched from 127.0.0.1: " + reason + "\n");
    QCOMPARE(PngSize(out), QSize(800, 600));
    // The largest of this test's children so far: no command here comes
    // near it, a flood read without bound passes it in a second.
    rusage usage{};
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // Linux gives ru_maxrss in kilobytes, so 400 * 1024 is 400 MB. It is the peak of the largest
    // single child and not a sum over all of them.
    QVERIFY2(usage.ru_maxrss < 400 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
#else
    QSKIP("needs fork and POSIX sockets");
#endif
}

void TestCli::mapKeepsSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device") << "device";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a regular file") << "link to file";
}

// Compares what stands at the output path before and after the run. The rows differ in what that
// is; a link to a regular file is the one case in which the picture is written.
void TestCli::mapKeepsSpecialFiles()
{
#if WAYFOLD_POSIX_TESTS
    // The picture goes through a temporary file renamed over OUT, which
    // would turn any of these into a regular file; nothing is written.
    QFETCH(QString, kind);
    TestEnv env;
    QTemporaryDir dir;
    const QString out = dir.filePath("out.png");
    const QString other = dir.filePath("other");
    if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    } else if (kind == "device") {
        // A node of its own: never the system's, which a fault would replace.
        if (mknod(QFile::encodeName(out).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs the right to");
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(out));
    } else if (kind == "link to fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(other).constData(), 0600), 0);
        QVERIFY(QFile::link(other, out));
    } else {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        file.close();
        QVERIFY(QFile::link(other, out));
    }
    struct stat before
    {
    };
    // lstat looks at the link itself and does not follow it, so a link that was replaced by a file
    // shows up as a change.
    QCOMPARE(lstat(QFile::encodeName(out).constData(), &before), 0);
    const Run r = RunCli({"map", FixturePath("three.gpx"), out, "--size", "32x32"});
    struct stat after
    {
    };
    QCOMPARE(lstat(QFile::encodeName(out).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    // The mode alone would not show a FIFO that was removed and made anew. A file renamed over the
    // path brings its own inode number, so an equal number means the same object is still there.
    QCOMPARE(after.st_ino, before.st_ino);
    if (kind == "link to file") {
        // As the export does: the link stays, its file gets the picture.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(PngSize(other), QSize(32, 32));
        return;
    }
    QCOMPARE(r.exitCode, 3);
    // The platform may add its own notes before it.
    QVERIFY2(
        r.err.endsWith("wayfold-cli: " + out + " could not be written: it is not a regular file\n"),
        qPrintable(r.err));
    QCOMPARE(r.out, QString());
    // Just what the test made may be in the folder, the FIFO, device or folder alone, or a link
    // and its target, so no temporary picture was left. QDir::System is needed because without it
    // FIFOs and device nodes are not listed.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             kind.startsWith("link") ? 2 : 1);
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}
#endif

void TestCli::pageCommandsOnFailedLoad_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("page") << QStringList{"page", FixturePath("empty.gpx"), "GC1"};
    QTest::newRow("info") << QStringList{"info", FixturePath("no-such-file.gpx")};
    QTest::newRow("export") << QStringList{"export", FixturePath("empty.gpx"),
                                           QDir::temp().filePath("wayfold-never.psp")};
}

void TestCli::pageCommandsOnFailedLoad()
{
    QFETCH(QStringList, args);
    TestEnv env;
    // The name is fixed and lies in the shared temporary folder. A file left by an earlier run
    // would make the last check fail for no reason, so it is removed first.
    QFile::remove(QDir::temp().filePath("wayfold-never.psp"));
    const Run r = RunCli(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!r.err.isEmpty());
    // No part of a page may be printed. This differs from list, which still prints its title line
    // when the load fails.
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(QDir::temp().filePath("wayfold-never.psp")));
}

void TestCli::pocketQuerySet_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder
    QTest::addColumn<bool>("noCompanion");
    QTest::addColumn<QString>("filename"); // after the folder, on the information page
    QTest::addColumn<QStringList>("names");
    const QStringList both{"GC31J2H", "PK31J2H"};
    // The information page names both files of a pair, joined by a plus sign; for an archive the
    // names inside it follow a colon.
    QTest::newRow("pair on disk") << "pq.gpx" << false << "pq.gpx + pq-wpts.gpx" << both;
    QTest::newRow("pair on disk alone") << "pq.gpx" << true << "pq.gpx" << QStringList{"GC31J2H"};
    // The archive's extension has a capital letter, so it must be recognised without regard to
    // case. The companion inside ends in _wpts, the one on disk in -wpts, and both spellings must
    // be found.
    QTest::newRow("pair in a zip") << "pq.Zip" << false << "pq.Zip: 1.gpx + 1_wpts.gpx" << both;
    QTest::newRow("zip alone") << "pq.Zip" << true << "pq.Zip: 1.gpx" << QStringList{"GC31J2H"};
}

void TestCli::pocketQuerySet()
{
    QFETCH(QString, file);
    QFETCH(bool, noCompanion);
    QFETCH(QString, filename);
    QFETCH(QStringList, names);
    TestEnv env;
    QTemporaryDir dir;
    const QByteArray main = GpxFile(Wpt("50", "8", "GC31J2H", "Geocache", ""));
    const QByteArray wpts = GpxFile("<wpt lat=\"50.1\" lon=\"8.1\"><name>PK31J2H</name>"
                                    "<sym>Parking Area</sym></wpt>");
    // All the files are written for every row, so the rows with --no-companion show that a
    // companion which is there is left alone.
    QVERIFY(WriteBytes(dir.filePath("pq.gpx"), main));
    QVERIFY(WriteBytes(dir.filePath("pq-wpts.gpx"), wpts));
    QVERIFY(WriteBytes(dir.filePath("pq.Zip"), ZipFile({{"1.gpx", main}, {"1_wpts.gpx", wpts}})));
    const QString path = dir.filePath(file);
    const QStringList flag = noCompanion ? QStringList{"--no-companion"} : QStringList();

    const Run list = RunCli(QStringList{"list", path, "--json"} + flag);
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.err, QString());
    const QJsonArray rows = QJsonDocument::fromJson(list.out.toUtf8()).array();
    QStringList listed;
    for (const QJsonValue& row : rows)
        listed << row.toObject().value("name").toString();
    QCOMPARE(listed, names);
    // The index runs on through both files: with the companion its waypoint has index 1, although
    // it is the first in its own file.
    QCOMPARE(rows.last().toObject().value("index").toInt(), names.size() - 1);

    const Run info = RunCli(QStringList{"info", path} + flag);
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.contains("Filename:</td><td>" + dir.filePath(filename) + "</td>"),
             qPrintable(info.out));
    // The caches and the other waypoints count apart, and come to all of them.
    const QRegularExpression count("(Caches|Waypoints):</td><td>(\\d+)</td>");
    // The cache and the parking area are counted on separate lines of the page, one each with the
    // companion. The sum must match the list, whichever line a waypoint was counted on.
    int counted = 0;
    for (const QRegularExpressionMatch& m : count.globalMatch(info.out))
        counted += m.captured(2).toInt();
    QCOMPARE(counted, int(names.size()));

    // The companion's waypoint has its page; without the companion it is unknown.
    const Run page = RunCli(QStringList{"page", path, "PK31J2H"} + flag);
    QCOMPARE(page.exitCode, 0);
    // An unknown name still gives a page and exit code 0, so it is the heading with the name and
    // position that tells the two cases apart.
    QCOMPARE(page.out.contains("<strong>PK31J2H<br>N 50.10000"), !noCompanion);

    const QString out = dir.filePath("out.psp");
    const Run exported = RunCli(QStringList{"export", path, out} + flag);
    QCOMPARE(exported.exitCode, 0);
    QFile psp(out);
    QVERIFY(psp.open(QIODevice::ReadOnly));
    // The number of exported rows stands at byte 12 of the file; for sets this small its lowest
    // byte is enough.
    QCOMPARE(int(psp.readAll().at(12)), int(names.size()));
}

void TestCli::writersKeepWhatIsThere_data()
{
    // IN is pq.gpx, WPTS its waypoints file, OUT a FIFO or a device node made
    // for the row; each command must leave it as it was.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("reason");
    const QString open = QStringLiteral("it is one of the open files");
    const QString special = QStringLiteral("not a regular file");
    // The file to read is also named as the one to write. Writing would destroy the input, so the
    // command must compare the output with the open files first.
    QTest::newRow("export over the file read") << QStringList{"export", "IN", "IN"} << "" << open;
    QTest::newRow("export over its waypoints file")
        << QStringList{"export", "IN", "WPTS"} << "" << open;
    QTest::newRow("field notes over the file read")
        << QStringList{"fieldnotes", "export", "IN", "IN"} << "" << open;
    // The companion is not named as an input on the command line; the tool opened it by itself
    // next to pq.gpx, and it must be protected all the same.
    QTest::newRow("field notes over its waypoints file")
        << QStringList{"fieldnotes", "export", "WPTS", "IN"} << "" << open;
#if WAYFOLD_POSIX_TESTS
    QTest::newRow("field notes into a FIFO")
        << QStringList{"fieldnotes", "export", "OUT"} << "fifo" << special;
    QTest::newRow("field notes into a device")
        << QStringList{"fieldnotes", "export", "OUT"} << "device" << special;
#endif
#ifdef WAYFOLD_CLI_MAP
    QTest::newRow("map over the file read") << QStringList{"map", "IN", "IN"} << "" << open;
    QTest::newRow("map over its waypoints file") << QStringList{"map", "IN", "WPTS"} << "" << open;
#endif
}

void TestCli::writersKeepWhatIsThere()
{
    QFETCH(QStringList, args);
    QFETCH(QString, made);
    QFETCH(QString, reason);
    TestEnv env;
    // Gives the field notes commands something to write, so that their refusal comes from the
    // target and not from there being no notes.
    QVERIFY(RunCli({"mark", "GC1000", "found"}).exitCode == 0);
    QTemporaryDir dir;
    const QString in = dir.filePath("pq.gpx");
    const QString wpts = dir.filePath("pq-wpts.gpx");
    const QString out = dir.filePath("out");
    // The fixture is copied and the commands work on the copy, so a command that does overwrite
    // its input cannot damage the file the other tests read.
    QFile three(FixturePath("three.gpx"));
    QVERIFY(three.open(QIODevice::ReadOnly));
    const QByteArray gpx = three.readAll();
    const QByteArray children = "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" "
                                "xmlns=\"http://www.topografix.com/GPX/1/0\">"
                                "<wpt lat=\"50\" lon=\"14\"><name>PK1000</name></wpt></gpx>\n";
    QVERIFY(WriteBytes(in, gpx) && WriteBytes(wpts, children));
#if WAYFOLD_POSIX_TESTS
    if (made == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    // A node of its own: never the system's, which a fault would replace.
    if (made == "device" &&
        mknod(QFile::encodeName(out).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs the right to");
#endif
    for (QString& arg : args)
        arg = arg == "IN" ? in : arg == "WPTS" ? wpts : arg == "OUT" ? out : arg;
    // "export IN OUT", "map IN OUT" and "fieldnotes export OUT" all have the output in the third
    // place, so one index serves for every row.
    const QString target = args.at(2); // OUT of each command
    const QFileInfo before(target);
    const Run r = RunCli(args);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY2(r.err.contains(target), qPrintable(r.err));
    const QFileInfo after(target);
    QCOMPARE(after.isFile(), before.isFile());
#if WAYFOLD_POSIX_TESTS
    struct stat node
    {
    };
    QCOMPARE(lstat(QFile::encodeName(target).constData(), &node), 0);
    if (made == "fifo")
        QVERIFY(S_ISFIFO(node.st_mode));
    if (made == "device")
        QVERIFY(S_ISCHR(node.st_mode));
#endif
    QFile file(in);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both inputs are compared byte for byte in all rows, not just in those that name them as the
    // output.
    QCOMPARE(file.readAll(), gpx);
    QFile companion(wpts);
    QVERIFY(companion.open(QIODevice::ReadOnly));
    QCOMPARE(companion.readAll(), children);
}

void TestCli::outputThatCannotBeWritten_data()
{
    // A full disk: what the command printed never arrived, which the exit
    // code and standard error say; a failed load keeps its own code.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("list") << QStringList{"list", FixturePath("three.gpx")} << 3;
    QTest::newRow("list --json") << QStringList{"list", FixturePath("three.gpx"), "--json"} << 3;
    QTest::newRow("info") << QStringList{"info", FixturePath("three.gpx")} << 3;
    QTest::newRow("help") << QStringList{"--help"} << 3;
    // Here two things go wrong: the title line cannot be written and the file is not there. The
    // load's code 1 goes before the 3.
    QTest::newRow("load failed") << QStringList{"list", FixturePath("missing.gpx")} << 1;
}

void TestCli::outputThatCannotBeWritten()
{
#if WAYFOLD_POSIX_TESTS
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    TestEnv env;
    QProcess p;
    // Opening /dev/full works, and then each write fails as on a full disk. The failure may come
    // only when buffered output is flushed at the end, so the tool has to check that too.
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(WAYFOLD_CLI), args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    // The end alone is compared, since in the row with the failed load the message about the file
    // stands before this one.
    QVERIFY(QString::fromUtf8(p.readAllStandardError())
                .endsWith(QStringLiteral("wayfold-cli: standard output could not be written\n")));
#else
    QSKIP("needs /dev/full");
#endif
}

namespace {
// A GPX file of the caches (name, title) with the file's own time, if any.
QByteArray TimedCaches(const QList<std::pair<const char*, const char*>>& caches, const char* time)
{
    QByteArray body;
    for (const auto& [name, title] : caches)
        body += Wpt("50", "8", name, "Geocache", "", nullptr, title);
    QByteArray gpx = GpxFile(body);
    // The time goes in behind the file's own name, so this depends on GpxFile writing exactly
    // <name>Test</name>. If that text changed, nothing would be replaced and the file would have
    // no time.
    if (time)
        gpx.replace("<name>Test</name>", QByteArray("<name>Test</name><time>") + time + "</time>");
    return gpx;
}

QStringList NamesAndTitles(const QString& json)
{
    QStringList out;
    // A waypoint without a title gives its code and a trailing blank, as in the "PK1 " expected
    // below.
    for (const QJsonValue& row : QJsonDocument::fromJson(json.toUtf8()).array())
        out << row["name"].toString() + u' ' + row["urlname"].toString();
    return out;
}
} // namespace

// Several files opened as one list: each code appears once, taken from the newest file that has
// it. The newest is told by the time written inside the file and not by the order on the command
// line, which decides only between equal times.
void TestCli::setsOfFiles()
{
    TestEnv env;
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        WriteBytes(path, bytes);
        return path;
    };
    const QString older =
        write("older.gpx", TimedCaches({{"GC1", "old"}, {"GC2", "two"}}, "2026-12-19T08:00:00Z"));
    const QString newer = write("newer.gpx", TimedCaches({{"GC1", "new"}}, "2027-01-02T08:00:00Z"));
    // Not named on any command line: the name ties it to newer.gpx, so PK1 appears exactly when
    // companions are read.
    write("newer-wpts.gpx", GpxFile(Wpt("50", "8", "PK1", "Parking Area")));
    const QString same1 = write("same1.gpx", TimedCaches({{"GC5", "one"}}, "2027-01-01T00:00:00Z"));
    const QString same2 = write("same2.gpx", TimedCaches({{"GC5", "two"}}, "2027-01-01T00:00:00Z"));

    // One row per code, the newest file's; the companion comes with its file.
    const Run list = RunCli({"list", newer, older, "--json", "--sort", "1"});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(NamesAndTitles(list.out), (QStringList{"GC1 new", "GC2 two", "PK1 "}));
    // The files are in the other order than above and GC1 still has its new title. PK1 is gone
    // because the companion is left out.
    const Run bare = RunCli({"list", older, newer, "--json", "--no-companion", "--sort", "1"});
    QCOMPARE(NamesAndTitles(bare.out), (QStringList{"GC1 new", "GC2 two"}));
    // Equal times: the later file on the line, whichever it is.
    QCOMPARE(NamesAndTitles(RunCli({"list", same1, same2, "--json"}).out), QStringList{"GC5 two"});
    QCOMPARE(NamesAndTitles(RunCli({"list", same2, same1, "--json"}).out), QStringList{"GC5 one"});
    // The page of a code is the shown copy's, though the older file comes first.
    const Run page = RunCli({"page", older, newer, "GC1"});
    QCOMPARE(page.exitCode, 0);
    QVERIFY(
        page.out.contains("From newer.gpx (2 Jan 2027); also in older.gpx (19 Dec 2026)</font>"));
    // Each row once in the export.
    const QString out = dir.filePath("set.psp");
    // older.gpx is named twice, and still there are three rows: GC1, GC2 and the companion's PK1.
    QCOMPARE(RunCli({"export", older, newer, older, out}).exitCode, 0);
    QFile psp(out);
    QVERIFY(psp.open(QIODevice::ReadOnly));
    QCOMPARE(psp.readAll().mid(12, 2).toHex(), QByteArray("0300"));

    // A file that fails is named; the others are used, and the run failed.
    const QString missing = dir.filePath("missing.gpx");
    const Run failed = RunCli({"list", older, missing, newer, "--json", "--no-companion"});
    QCOMPARE(failed.exitCode, 1);
    // The message is the same for list, info, page and export, so it is kept once and compared
    // whole each time.
    const QString named = "Load failed: " + missing + ": No such file or directory\n";
    QCOMPARE(failed.err, named);
    QCOMPARE(NamesAndTitles(failed.out), (QStringList{"GC1 new", "GC2 two"}));
    // The missing file comes first for two of the commands, so a failure at the start must not
    // keep the files after it from being read.
    for (const QStringList& command :
         {QStringList{"info", older, missing}, QStringList{"page", missing, older, "GC2"},
          QStringList{"export", missing, older, dir.filePath("two.psp")}}) {
        const Run r = RunCli(command);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, named);
    }
    // The export was written although its run ended with 1: the code says that a file is missing
    // from the result, not that there is no result.
    QVERIFY(QFileInfo(dir.filePath("two.psp")).isFile());
    // Nothing read at all: nothing to show.
    const Run none = RunCli({"page", missing, missing + "2", "GC2"});
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(none.out, QString());
}

namespace {

// The sightings of `code` the store holds (read only).
bool StoreHasSeen(const QString& code)
{
    // Opened for reading, so that asking does not change what is asked about. The store files its
    // sightings by key and not by the code as written, which is why the code goes through
    // UserCodeKey.
    CUserStore store;
    store.OpenForReading();
    return store.PreviousSightings({}, 0).contains(UserCodeKey(code));
}

// Each change as "code=text", sorted, so that the comparison is about which changes were found and
// not about their order.
QStringList JsonTexts(const QJsonArray& rows)
{
    QStringList texts;
    for (const QJsonValue& row : rows)
        texts << row["name"].toString() + u'=' + row["text"].toString();
    texts.sort();
    return texts;
}

} // namespace

// Compares this week's copy of a query with what the store holds of last week's. The order of the
// runs matters: the first leaves the store alone, the second makes this week's copy the new
// baseline, and those after it depend on that.
void TestCli::changesCommand()
{
    ClearUserData();
    QTemporaryDir dir;
    const QString last = WriteWeeklyQuery(dir.filePath("last"), false);
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    {
        // Last week's open, at its own date.
        CUserStore store;
        // The store lives in this block alone, so it is closed again before the tool opens the
        // same file from its own process.
        QVERIFY(store.Open());
        CWayfoldDoc doc;
        doc.OpenFiles({last}, false);
        QCOMPARE(store.Remember(SeenFiles(doc), kLastWeekMs), StoreResult::Ok);
    }
    // Built from the table both copies were written from, so a cache added there is expected here
    // too. The summary lines and the counts of 12 are written out and would have to follow by
    // hand.
    QStringList expected;
    for (const WeeklyCache& cache : WeeklyCaches())
        if (cache.now && QByteArray(cache.expected) != "Unchanged")
            expected << QString::fromLatin1(cache.code) + u'=' + QLatin1StringView(cache.expected);
    expected.sort();

    // Without --no-remember this run would store this week's copy, and the JSON run below would
    // find nothing changed.
    const Run text = RunCli({"changes", now, "--no-remember"});
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(text.err, QString());
    QStringList lines = text.out.split(u'\n');
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("Since 26 Dec 2026: 1 new, 1 disabled, 2 archived, 3 with new logs"));
    QCOMPARE(lines.takeLast(), QString());
    // The most important first, the codes the query lost last.
    QCOMPARE(lines.first(), QStringLiteral("GC9J\tNew\tPlain"));
    // Taken off before the rows are compared: the lost code comes from the store and not from the
    // file, so it is not among the expected changes.
    QCOMPARE(lines.takeLast(), QStringLiteral("GC8H\tGone (last seen 2026-12-26)\tGone <soon>"));
    QStringList shown;
    for (const QString& line : lines)
        shown << line.section(u'\t', 0, 0) + u'=' + line.section(u'\t', 1, 1);
    shown.sort();
    QCOMPARE(shown, expected);
    QVERIFY(!StoreHasSeen("GC9J"));

    // This run stores the copy and must still report all the changes, so the comparison has to
    // come before the remembering.
    const Run json = RunCli({"changes", now, "--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(result["since"].toString(), QStringLiteral("2026-12-26T12:00:00Z"));
    QCOMPARE(result["caches"].toInt(), 12);
    QCOMPARE(JsonTexts(result["changes"].toArray()), expected);
    const QJsonArray gone = result["gone"].toArray();
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone[0]["name"].toString(), QStringLiteral("GC8H"));
    QCOMPARE(gone[0]["state"].toString(), QStringLiteral("gone"));
    QCOMPARE(gone[0]["lastSeen"].toString(), QStringLiteral("2026-12-26T12:00:00Z"));
    QCOMPARE(gone[0]["urlname"].toString(), QStringLiteral("Gone <soon>"));
    // Without --no-remember this open is the baseline from now on.
    QVERIFY(StoreHasSeen("GC9J"));

    // The same caches in another copy: nothing changed since the last
    // open, but everything above since a day before it.
    QDir().mkpath(dir.filePath("next"));
    const QString next = dir.filePath("next/1234567.gpx");
    QVERIFY(QFile::copy(now, next));
    // The same data as in the last remembered open, so both lists must be empty. --no-remember
    // keeps the store as it is for the run after this one.
    const QJsonObject since =
        QJsonDocument::fromJson(RunCli({"changes", next, "--json", "--no-remember"}).out.toUtf8())
            .object();
    QVERIFY(since["changes"].toArray().isEmpty());
    QVERIFY(since["gone"].toArray().isEmpty());
    // The day lies between the two sightings. The one of 26 December is the last before it and
    // becomes the baseline, while the one just made is passed over, so the changes are the same as
    // before.
    const QJsonObject before =
        QJsonDocument::fromJson(
            RunCli({"changes", next, "--json", "--no-remember", "--since", "2026-12-27"})
                .out.toUtf8())
            .object();
    QCOMPARE(JsonTexts(before["changes"].toArray()), expected);
    QCOMPARE(before["gone"].toArray().size(), 1);

    // A store that cannot be written: the changes all the same, exit 4.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    QVERIFY(QDir().mkpath(dir.filePath("blocked")));
    // A regular file stands where the store's folder would have to be made, which stops root as
    // well; taking away rights would not.
    QVERIFY(WriteBytes(dir.filePath("blocked/Quilmar"), "not a folder"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("blocked")));
    const Run blocked = RunCli({"changes", now});
    qputenv("XDG_DATA_HOME", home);
    QCOMPARE(blocked.exitCode, 4);
    // The store there can hold nothing, so each of the 12 caches counts as new.
    QVERIFY2(blocked.out.startsWith("12 new (nothing remembered from before)\n"),
             qPrintable(blocked.out));
    QVERIFY2(blocked.err.contains("cannot be remembered") &&
                 blocked.err.contains("its folder cannot be made"),
             qPrintable(blocked.err));
}

void TestCli::changesWithReadOnlyStore()
{
    // A store the user may read but not write: compared with all the same,
    // nothing remembered, exit 4. Root writes whatever the modes say, so the
    // tool then runs as nobody.
    QTemporaryDir dir;
    // A temporary folder is made for its owner alone. When the tool runs as another user it must
    // be able to pass through here, or it could not even read the files.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const QString data = dir.filePath("data");
    const QString folder = data + "/Quilmar/Wayfold";
    const QString last = WriteWeeklyQuery(dir.filePath("last"), false);
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    {
        CUserStore store;
        QVERIFY(store.Open(folder + "/userdata.sqlite"));
        CWayfoldDoc doc;
        doc.OpenFiles({last}, false);
        QCOMPARE(store.Remember(SeenFiles(doc), kLastWeekMs), StoreResult::Ok);
    }
    QVERIFY(QFile::setPermissions(folder + "/userdata.sqlite",
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The folder loses its write permission as well as the file, because SQLite may create a
    // journal beside the database when it writes.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // User and group 65534 are the usual numbers of nobody. Dropping the extra groups too keeps
    // root's memberships from giving rights back. A run that is not root already is bound by the
    // modes and starts the tool directly.
    const Run r = ::geteuid() == 0 ? RunProgram("/usr/bin/setpriv",
                                                {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 QStringLiteral(WAYFOLD_CLI), "changes", now},
                                                QStringLiteral("C.UTF-8"))
                                   : RunCli({"changes", now});
    qputenv("XDG_DATA_HOME", home);
    // The rights come back before the first check, so that the temporary folder can be removed
    // even if a check fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(folder + "/userdata.sqlite", QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(
        r.out.startsWith("Since 26 Dec 2026: 1 new, 1 disabled, 2 archived, 3 with new logs\n"),
        qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains("cannot be remembered") && r.err.contains("read-only"),
             qPrintable(r.err));
    // The database is opened again from here to see that this week's new cache did not get in; the
    // exit code and the message alone would not prove it.
    CUserStore store;
    QVERIFY(store.OpenForReading(folder + "/userdata.sqlite"));
    QVERIFY(!store.PreviousSightings({}, 0).contains("gc9j"));
}

// Looking at a file must not move the baseline that later comparisons start from. Only changes
// remembers by itself, and the other commands do so when asked.
void TestCli::rememberOnlyWhenAsked_data()
{
    QTest::addColumn<QStringList>("args"); // FILE stands for the query
    QTest::addColumn<bool>("remembers");
    QTest::newRow("list") << QStringList{"list", "FILE"} << false;
    QTest::newRow("page") << QStringList{"page", "FILE", "GC9J"} << false;
    QTest::newRow("info") << QStringList{"info", "FILE"} << false;
    QTest::newRow("export") << QStringList{"export", "FILE", "OUT"} << false;
    QTest::newRow("list --remember") << QStringList{"list", "FILE", "--remember"} << true;
    // The option stands before the file name here, so options and files may come in either order.
    QTest::newRow("info --remember") << QStringList{"info", "--remember", "FILE"} << true;
    QTest::newRow("changes --no-remember")
        << QStringList{"changes", "FILE", "--no-remember"} << false;
    QTest::newRow("changes") << QStringList{"changes", "FILE"} << true;
}

void TestCli::rememberOnlyWhenAsked()
{
    QFETCH(QStringList, args);
    QFETCH(bool, remembers);
    ClearUserData();
    QTemporaryDir dir;
    const QString now = WriteWeeklyQuery(dir.filePath("now"), true);
    // The pattern covers the whole argument, so a path that happens to contain FILE would not be
    // changed. OUT is replaced in the same way.
    args.replaceInStrings(QRegularExpression("^FILE$"), now);
    args.replaceInStrings(QRegularExpression("^OUT$"), dir.filePath("out.psp"));
    const Run r = RunCli(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(StoreHasSeen("GC9J"), remembers);
}

void TestCli::statsCommand()
{
    ClearUserData();
    QTemporaryDir dir;
    const QString path = dir.filePath("finds.gpx");
    const QByteArray logs =
        "<groundspeak:logs><groundspeak:log><groundspeak:date>2024-05-02T08:00:00Z"
        "</groundspeak:date><groundspeak:type>Found it</groundspeak:type>"
        "<groundspeak:finder>Me</groundspeak:finder></groundspeak:log></groundspeak:logs>";
    // Three caches for three cases: GC1 has both ratings and a log, GC2 has only a terrain rating,
    // and GC3 has no rating at all.
    QByteArray gpx = GpxFile(
        Wpt("48", "11", "GC1", "Geocache",
            "<groundspeak:difficulty>2</groundspeak:difficulty>"
            "<groundspeak:terrain>3.5</groundspeak:terrain>" +
                logs) +
        Wpt("48.1", "11", "GC2", "Geocache", "<groundspeak:terrain>1</groundspeak:terrain>") +
        Wpt("48.2", "11", "GC3", "Geocache",
            "<groundspeak:container>Small</groundspeak:container>"));
    // The author text names the account "Me", the same name as the finder in the log of GC1.
    gpx.replace("<name>Test</name>", "<name>Test</name><author>Account \"Me\" From x</author>");
    QVERIFY(WriteBytes(path, gpx));
    // The second find comes from the user's own marks and not from the file, so the statistics
    // have to join both sources.
    QCOMPARE(RunCli({"mark", "GC2", "found", "--date", "2025-11-03T12:00:00Z"}).exitCode, 0);

    const Run all = RunCli({"stats", path, "--json"});
    QCOMPARE(all.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(all.out.toUtf8()).object();
    QCOMPARE(json.value("caches").toInt(), 3);
    QCOMPARE(json.value("found").toInt(), 2);
    // Only GC1 has both ratings, so it fills the one cell. GC2 and GC3 each lack at least one and
    // are the two counted as unknown.
    QCOMPARE(json.value("filledCells").toInt(), 1);
    QCOMPARE(json.value("unknownRating").toInt(), 2);
    // Ratings go from 1 to 5 in half steps, nine each way, so the place is twice the rating less
    // one: difficulty 2 gives (2 - 1) * 2 = 2 and terrain 3.5 gives (3.5 - 1) * 2 = 5. Nine by
    // nine are the 81 cells of the text form.
    QCOMPARE(json.value("grid").toArray().at(2).toArray().at(5).toInt(), 1);
    // May 2024 is the log of GC1 and November 2025 the date of the mark on GC2.
    QCOMPARE(json.value("findsByMonth").toObject(), (QJsonObject{{"2024-05", 1}, {"2025-11", 1}}));
    QCOMPARE(json.value("undatedFinds").toInt(), 0);

    const Run found = RunCli({"stats", "--found", path, "--json"});
    QCOMPARE(found.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(found.out.toUtf8()).object().value("caches").toInt(), 2);
    const Run text = RunCli({"stats", path});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.startsWith("Caches: 3\nFound: 2\n"), qPrintable(text.out));
    QVERIFY(text.out.contains("Difficulty x terrain: 1 of 81 filled, 2 unknown\n"));
    // Takes away the mark on GC2 again, so that it cannot count as a find in whatever runs next
    // with the same data folder.
    ClearUserData();
}

// The test itself needs no windows and runs without a display; the programs it checks are started
// as processes of their own.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
