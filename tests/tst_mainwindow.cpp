// The main window as a desktop user meets it: the filter bar over the list,
// the status bar's count, columns that fit, the window's state kept between
// runs, recent files and dropped files.

#include "guisupport.h"
#include "testsupport.h"

#include "app/documentloader.h"
#include "app/mainframe.h"
#include "app/qtuiservices.h"
#include "app/wayfoldapp.h"
#include "list/filterbar.h"
#include "list/wayfoldview.h"
#include "map/maprenderer.h"
#include "map/mapwidget.h"
#include "pages/cachepage.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "common/windowprofile.h"
#include "geo/routeindex.h"
#include "list/sortheader.h"
#include "list/waypointrows.h"
#include "settings/refpointdlg.h"
#include "settings/settingspropsheet.h"
#include "viewer/htmldialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QThread>
#include <QTimer>
#include <QUrl>
#if WAYFOLD_POSIX_TESTS
#include <sys/stat.h>
#endif

#include <atomic>
#include <memory>

namespace {

// The flags go verbatim into the opening tag of groundspeak:cache, so they are whole attributes
// such as archived="True", or an empty string for none. Nothing is escaped: arguments holding &, <
// or quotes would break the XML. The longitude is fixed at 5, which leaves latitude alone to set
// the order by distance.
QByteArray CacheWpt(const char* lat, const char* name, const char* title, const char* sym,
                    const char* type, const char* flags)
{
    // The first literal is wrapped in a QByteArray because + on two plain C strings would add
    // pointers; from there each + appends bytes.
    return QByteArray("<wpt lat=\"") + lat + "\" lon=\"5\"><name>" + name + "</name><urlname>" +
           title + "</urlname><sym>" + sym + "</sym><groundspeak:cache " + flags +
           "><groundspeak:type>" + type + "</groundspeak:type></groundspeak:cache></wpt>";
}

// Five caches north of home (52, 5), nearest last in the file.
QByteArray FiveCaches()
{
    // Each cache gives the filters something different to catch: GC5 is unavailable, GC3 archived,
    // GC4 found, and GC2 has accents where GC4 spells "Muhle" without. The file runs from GC5 to
    // GC1, so a list showing GC1 first has really been sorted and does not just repeat the file.
    return GpxFile(
        CacheWpt("52.5", "GC5", "Lake", "Geocache", "Traditional Cache", "available=\"False\"") +
        CacheWpt("52.4", "GC4", "Muhle am Bach", "Geocache Found", "Traditional Cache", "") +
        CacheWpt("52.3", "GC3", "Tower", "Geocache", "Multi-Cache", "archived=\"True\"") +
        CacheWpt("52.2", "GC2", "Sklenářská Mühle", "Geocache", "Multi-Cache", "") +
        CacheWpt("52.1", "GC1", "Old mill", "Geocache", "Traditional Cache", ""));
}

// Three quarters of the screen and at least 1000 by 700, but less on a
// smaller screen (the test platform's is 800 by 800): the window starts
// whole on the screen.
QSize DefaultSizeOn(const QWidget* window)
{
    return CMainFrame::DefaultSize(window->screen()->availableGeometry().size());
}

// A real press and release instead of setChecked(), so the click takes the same path as the user's
// and a disabled box would not change.
void ClickCheckBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
}

// Compares the entry's whole text, leaves separators out and gives null when the menu has no such
// entry; callers that need one must check.
QAction* KindEntry(const CFilterBar& bar, const QString& name)
{
    for (QAction* action : bar.KindMenu()->actions())
        if (!action->isSeparator() && action->text() == name)
            return action;
    return nullptr;
}

// Puts the offered kinds and their checks in one list that a single comparison can cover: a
// checked entry gets a star, so "All*" means that All is checked.
QStringList KindEntries(const CFilterBar& bar)
{
    QStringList entries;
    for (QAction* action : bar.KindMenu()->actions())
        if (!action->isSeparator())
            entries << action->text() + (action->isChecked() ? "*" : "");
    return entries;
}

// Clicks the entries of the kind list, as the user does with it open.
void ClickKinds(const CFilterBar& bar, const QStringList& names)
{
    for (const QString& name : names) {
        QAction* action = KindEntry(bar, name);
        // QVERIFY2 returns from this helper only. The calling test goes on, with the failure
        // already recorded.
        QVERIFY2(action, qPrintable(name));
        // trigger() toggles a checkable entry and emits its signals without the menu being on the
        // screen. severalKinds() does the same with real clicks in the open menu.
        action->trigger();
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table that its partner reads with QFETCH. The class has no fields, so a test leaves nothing
// here for the next. Where a test has both a TestEnv and a window or an application, the TestEnv
// comes first and so outlives it when the locals are destroyed in reverse order.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void moreFiltersMatchCli_data();
    void moreFiltersMatchCli();
    void savedFilters();
    void nearTheSelectedWaypoint();
    void changedFileIsOfferedAgain();
    void filterRows_data();
    void filterRows();
    void kindsOffered();
    void severalKinds();
    void filterKeepsSortAndSelection();
    void findThenKey_data();
    void findThenKey();
    void filterNeverTouchesDocument();
    void columnsFitTheirTexts();
    void windowStateRoundTrip();
    void windowStateGarbage_data();
    void windowStateGarbage();
    void defaultSizes_data();
    void defaultSizes();
    void descriptionStretches();
    void recentFiles();
    void droppedFiles_data();
    void droppedFiles();
    void failedOpenKeepsWhatWasOpen_data();
    void failedOpenKeepsWhatWasOpen();
    void slowLoad_data();
    void slowLoad();
    void progressText_data();
    void progressText();
    void pageWindowTitles();
    void settingsKeyboard();
    void refPointNameSelected();
    void dialogsStartAtHome();
};

namespace {

// Caches with ratings, sizes, owners and dates along the file's own track:
// C1-C3 on its line at 50 N, C4 500 m north of it, C5 far off.
QByteArray AlongTheTrack()
{
    // Both d and placed may be null: C3 has no difficulty element at all and C5 has no date, so
    // the range filters also meet caches without a value.
    const auto cache = [](const char* lat, const char* lon, const char* name, const char* type,
                          const char* d, const char* size, const char* owner, const char* placed) {
        QByteArray body = QByteArray("<groundspeak:type>") + type + "</groundspeak:type>";
        if (d)
            body += QByteArray("<groundspeak:difficulty>") + d + "</groundspeak:difficulty>";
        body += QByteArray("<groundspeak:container>") + size + "</groundspeak:container>";
        body += QByteArray("<groundspeak:owner>") + owner + "</groundspeak:owner>";
        return Wpt(lat, lon, name, "Geocache", body, placed);
    };
    // The distances decide the expected rows. At 50 N, 0.01 degree of longitude is about 716 m, so
    // C1 and C3 each lie that far from C2. C4 is 500 m north of C2 and so about 870 m from C1 and
    // C3. The track runs about 360 m past C1 and C3 at its ends, which puts those two beside the
    // line and not at its tips.
    return GpxFile(
        cache("50.0", "14.00", "C1", "Traditional Cache", "1.5", "Micro", "Anna",
              "2010-05-01T00:00:00Z") +
        cache("50.0", "14.01", "C2", "Multi-cache", "3", "Small", "Bert", "2015-01-01T00:00:00Z") +
        cache("50.0", "14.02", "C3", "Traditional Cache", nullptr, "Regular", "anna k",
              "2020-06-30T00:00:00Z") +
        cache("50.0045", "14.01", "C4", "Unknown Cache", "5", "Not chosen", "Cleo",
              "2021-01-01T00:00:00Z") +
        cache("51.0", "15.0", "C5", "Traditional Cache", "2", "Large", "Dan", nullptr) +
        "<trk><name>Walk</name><trkseg><trkpt lat=\"50.0\" lon=\"13.995\"/>"
        "<trkpt lat=\"50.0\" lon=\"14.025\"/></trkseg></trk>");
}

} // namespace

void TestMainWindow::moreFiltersMatchCli_data()
{
    // The filter bar's values (as a saved set keeps them) and the options
    // of wayfold-cli that ask for the same rows.
    QTest::addColumn<QString>("bar");
    // An "@" in the options stands for the path of the test's own file, which is known only when
    // the test runs; moreFiltersMatchCli() puts it in.
    QTest::addColumn<QStringList>("options");
    // The kinds are in the bar's own row: only the others open the More part.
    QTest::addColumn<bool>("more");
    QTest::newRow("difficulty") << "difficulty=1.0-3.0" << QStringList{"--difficulty", "1-3"}
                                << true;
    // The sizes are a bit mask: 65 is 64 + 1, two bits for the two names given to the command
    // line.
    QTest::newRow("sizes") << "sizes=65" << QStringList{"--size", "micro,not chosen"} << true;
    QTest::newRow("types") << "types=2,4" << QStringList{"--type", "multi,unknown"} << false;
    QTest::newRow("one kind, as sets kept it")
        << "kind=2" << QStringList{"--kind", "multi"} << false;
    // No owner in the file is written in capitals ("Anna", "anna k"), and the test wants at least
    // one row, so this row passes only if letter case is ignored.
    QTest::newRow("owner") << "owner=ANNA" << QStringList{"--owner", "ANNA"} << true;
    // C2 (2015) and C3 (2020) lie inside the range. C4 is dated exactly on its end, 2021-01-01, so
    // the bar and the command line must also agree on whether the last day counts.
    QTest::newRow("placed") << "placedAfter=2012-01-01\nplacedBefore=2021-01-01"
                            << QStringList{"--placed-after", "2012-01-01", "--placed-before",
                                           "2021-01-01"}
                            << true;
    // 14 degrees 00.600 minutes is 14 + 0.6 / 60 = 14.01, the place of C2 and the same point as
    // the decimal form in the options.
    QTest::newRow("near a typed position")
        << "near=3\nnearPosition=N 50 00.000 E 014 00.600\nnearRadius=800 m"
        << QStringList{"--near", "50,14.01", "--radius", "800m"} << true;
    // A radius of 300 m keeps C1 to C3, which lie on the line, and drops C4, which is 500 m beside
    // it.
    QTest::newRow("along the open file's track")
        << "route=1\nrouteRadius=0.3 km" << QStringList{"--route", "@", "--radius", "300m"} << true;
    // Each part takes something away: 1 km along the track still lets C4 in, but its type and
    // difficulty do not fit; C5 fits both of those and is too far off; C3 has no rating. C1 is the
    // cache that meets them all.
    QTest::newRow("all at once") << "route=1\nrouteRadius=1km\ntypes=0\ndifficulty=1.0-2.0"
                                 << QStringList{"--route", "@",           "--radius",     "1km",
                                                "--type",  "traditional", "--difficulty", "1-2"}
                                 << true;
}

// Asks the same question twice, once through the filter bar of a real window and once through the
// wayfold-cli process, and compares the names in order. The expected rows are therefore not
// written in the table: a change in what a filter means has to reach both programs.
void TestMainWindow::moreFiltersMatchCli()
{
    QFETCH(QString, bar);
    QFETCH(QStringList, options);
    QFETCH(bool, more);
    TestEnv env;
    ShownMainWindow w(AlongTheTrack());
    w.bar->SetStateText(bar);
    QCOMPARE(w.bar->MoreButton()->isChecked(), more);
    QStringList shown;
    for (int record : w.view->ShownRecords())
        shown << w.frame->View()->GetDocument()->GetWaypoint(record)->m_strName.toString();
    // These two checks keep the comparison meaningful. If the state text were ignored all five
    // rows would show, and an empty list could match an equally empty output.
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < 5);

    QProcess cli;
    // Changes the test's own copy of the fetched options, so the table row keeps its "@".
    options.replaceInStrings(QStringLiteral("@"), w.path);
    // Sort key 1 is by name, ascending, which is what the window uses with a fresh profile. Both
    // lists must have the same order, since they are compared element by element.
    cli.start(QStringLiteral(WAYFOLD_CLI), QStringList{"list", w.path, "--sort", "1"} + options);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n');
    // The first line of the output is not a waypoint. The newline at the end leaves an empty
    // string after the split, which the next line removes.
    lines.removeFirst();
    lines.removeAll(QString());
    QStringList listed;
    // The name is the first of the tab-separated fields.
    for (const QString& line : lines)
        listed << line.section(u'\t', 0, 0);
    QCOMPARE(shown, listed);
}

// With near=2 the filter measures from the selected waypoint, so selecting another row changes
// which rows are shown without a touch on the bar.
void TestMainWindow::nearTheSelectedWaypoint()
{
    TestEnv env;
    ShownMainWindow w(AlongTheTrack());
    const CWayfoldDoc& doc = *w.view->GetDocument();
    // Gives the record's index in the document, which stays the same however the list is sorted or
    // filtered, or -1 when no waypoint has the name.
    const auto recordOf = [&](const char* name) {
        for (int i = 0; i < doc.GetWaypointCount(); ++i)
            if (doc.GetWaypoint(i)->m_strName == QLatin1StringView(name))
                return i;
        return -1;
    };
    const auto shown = [&] {
        QStringList names;
        for (int record : w.view->ShownRecords())
            names << doc.GetWaypoint(record)->m_strName.toString();
        return names;
    };
    // Nothing selected: no point to measure from, so the part is not set.
    w.bar->SetStateText(QStringLiteral("near=2\nnearRadius=800 m"));
    QCOMPARE(shown().size(), 5);
    w.view->SelectRecord(recordOf("C2"));
    // From C2 the others lie at about 716 m (C1, C3) and 500 m (C4), all within 800 m; C5 is far
    // outside.
    QCOMPARE(shown(), (QStringList{"C1", "C2", "C3", "C4"}));
    // The filter follows the selection; the selected row stays shown.
    w.view->SelectRecord(recordOf("C4"));
    // From C4, C2 is 500 m away, but C1 and C3 are now about 870 m away and drop out.
    QCOMPARE(shown(), (QStringList{"C2", "C4"}));
}

// Saves filters in one window, closes it and chooses them in a second one, so whatever the second
// window offers has come through the profile and not from memory.
void TestMainWindow::savedFilters()
{
    TestEnv env;
    // Declared outside the block because it is compared after the first window is gone.
    CRowFilter saved;
    {
        ShownMainWindow w(AlongTheTrack());
        w.bar->SetStateText(QStringLiteral("owner=anna\ndifficulty=1.0-2.5\nroute=1\n"
                                           "routeRadius=300 m"));
        saved = w.bar->Filter();
        w.frame->SaveFilterAs(QStringLiteral("Day & night"));
        w.frame->SaveFilterAs(QStringLiteral("Other"));
        // Saving a name again replaces its values in its place.
        w.bar->SetStateText(QStringLiteral("sizes=1"));
        w.frame->SaveFilterAs(QStringLiteral("Other"));
        w.bar->SetStateText(QString());
        // The bar is emptied before the window closes, so the filter found later can come only
        // from the saved set and not from values left in the bar.
        QVERIFY(w.bar->Filter().ShowsAll());
        w.frame->close();
    }
    ShownMainWindow w(AlongTheTrack());
    // The menu is never opened here, so the signal Qt sends before showing a menu is emitted by
    // hand to have the entries brought up to date.
    emit w.frame->FiltersMenu()->aboutToShow();
    QStringList items;
    for (QAction* action : w.frame->FiltersMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The ampersand of the name is doubled in the entry's text, as a single one would mark a
    // shortcut letter. ChooseSavedFilter() takes the plain name. "Other" was saved twice and is
    // listed once.
    QCOMPARE(items, (QStringList{"Save &As...", "-", "Day && night", "Other", "&Delete"}));
    QVERIFY(w.frame->ChooseSavedFilter(QStringLiteral("Day & night")));
    CRowFilter chosen = w.bar->Filter();
    // The route index is made anew from the same lines and radius.
    QVERIFY(chosen.pRoute && saved.pRoute);
    QCOMPARE(chosen.pRoute->Radius(), saved.pRoute->Radius());
    // The two filters hold route indexes that were made separately. With the radius compared on
    // its own, the old index is put in place of the new one so that == judges the remaining
    // values.
    chosen.pRoute = saved.pRoute;
    QVERIFY(chosen == saved);
    // C1 is the one left: owner Anna, difficulty 1.5 and on the track.
    QCOMPARE(w.view->GetItemCount(), 1);
    QVERIFY(w.frame->ChooseSavedFilter(QStringLiteral("Other")));
    QCOMPARE(w.bar->Filter().nSizes, 1u);
    // An unknown name is refused and leaves the bar as it was, here still with the size mask of
    // "Other".
    QVERIFY(!w.frame->ChooseSavedFilter(QStringLiteral("Nothing")));
    QCOMPARE(w.bar->Filter().nSizes, 1u);
    w.frame->DeleteSavedFilter(QStringLiteral("Other"));
    QCOMPARE(ReadSavedFilters().size(), size_t(1));
    QCOMPARE(ReadSavedFilters().front().strName, QStringLiteral("Day & night"));
}

// The status column has two forms: the plain count while every row is shown, and "Showing n of m"
// as soon as a filter hides some.
void TestMainWindow::filterRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hideFound");
    QTest::addColumn<bool>("hideUnavailable");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing chosen")
        << ""
        << "All" << false << false << QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}
        << "5 waypoints";
    QTest::newRow("text without accents")
        << "sklenarska"
        << "All" << false << false << QStringList{"GC2"} << "Showing 1 of 5 waypoints";
    // Typed without the accent, the text finds both the "Mühle" of GC2 and the "Muhle" of GC4, in
    // the description, as neither name contains it.
    QTest::newRow("name or description")
        << "muhle"
        << "All" << false << false << QStringList{"GC2", "GC4"} << "Showing 2 of 5 waypoints";
    QTest::newRow("kind") << ""
                          << "Multi" << false << false << QStringList{"GC2", "GC3"}
                          << "Showing 2 of 5 waypoints";
    QTest::newRow("kind, the found one too")
        << ""
        << "Traditional" << false << false << QStringList{"GC1", "GC4", "GC5"}
        << "Showing 3 of 5 waypoints";
    QTest::newRow("hide found") << ""
                                << "All" << true << false << QStringList{"GC1", "GC2", "GC3", "GC5"}
                                << "Showing 4 of 5 waypoints";
    QTest::newRow("hide unavailable")
        << ""
        << "All" << false << true << QStringList{"GC1", "GC2", "GC4"} << "Showing 3 of 5 waypoints";
    // The "m" and the kind leave GC1 ("Old mill") and GC4 ("Muhle am Bach"); GC4 is found and so
    // hidden. GC5 is unavailable and has no "m".
    QTest::newRow("everything at once")
        << "m"
        << "Traditional" << true << true << QStringList{"GC1"} << "Showing 1 of 5 waypoints";
    QTest::newRow("nothing left") << "xyz"
                                  << "All" << false << false << QStringList{}
                                  << "Showing 0 of 5 waypoints";
}

void TestMainWindow::filterRows()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(bool, hideFound);
    QFETCH(bool, hideUnavailable);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    // Keys and focus need an active window; without the wait the focus checks below could run too
    // early.
    QVERIFY(QTest::qWaitForWindowActive(w.frame));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("5 waypoints"));

    // As a user: Ctrl+F from the list, type, pick, tick.
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.bar->TextField()->hasFocus());
    QTest::keyClicks(w.bar->TextField(), text);
    // Where the row says "All" this triggers an entry that is checked already, which must leave it
    // checked.
    ClickKinds(*w.bar, {kind});
    if (hideFound)
        ClickCheckBox(w.bar->HideFoundBox());
    if (hideUnavailable)
        ClickCheckBox(w.bar->HideUnavailableBox());
    QStringList names = ColumnTexts(*w.view, kColumnWaypoint);
    QCOMPARE(names, shown);
    QCOMPARE(w.frame->StatusText(), status);

    // Esc in the text field takes the text away again, and a second one (or
    // Down) goes back to the list.
    if (!text.isEmpty()) {
        QTest::keyClick(w.bar->TextField(), Qt::Key_Escape);
        QCOMPARE(w.bar->TextField()->text(), QString());
        // Only the text is gone; a chosen kind and ticked boxes still filter. The list can
        // therefore grow or stay as it was, but not shrink.
        QVERIFY(w.view->GetItemCount() >= shown.size());
    }
    // Puts the focus back in the field whatever the first Esc did with it, so that the next key
    // tests one thing: leaving an empty field. Rows without a text use Down, the others Esc, which
    // covers both ways out.
    w.bar->FocusText();
    QTest::keyClick(w.bar->TextField(), text.isEmpty() ? Qt::Key_Down : Qt::Key_Escape);
    QVERIFY(w.view->hasFocus());
}

// The kind list is made from the open file: it offers the kinds the file has, and the test opens a
// second file with fewer of them to see a choice disappear.
void TestMainWindow::kindsOffered()
{
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    QToolButton* button = w.bar->KindButton();
    QCOMPARE(button->objectName(), QStringLiteral("filterKind"));
    // Found is no kind of cache: the found traditional is a traditional.
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All*", "Traditional", "Multi"}));
    QVERIFY(!KindEntry(*w.bar, "Traditional")->icon().isNull());
    QCOMPARE(button->text(), QStringLiteral("All"));

    // A chosen kind the next file does not have falls back to All, and the
    // list shows every row of that file.
    ClickKinds(*w.bar, {"Multi"});
    QCOMPARE(button->text(), QStringLiteral("Multi"));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(w.view->GetItemCount(), 2);
    const QString other = w.dir.filePath("other.gpx");
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(GpxFile(Wpt("1", "1", "X1", "Geocache") + Wpt("1", "2", "X2", "Geocache")));
    // Closed before the application reads it, so that no bytes are still waiting in the buffer.
    file.close();
    w.app.OpenDocumentFile(other);
    QCOMPARE(button->text(), QStringLiteral("All"));
    // The second file's caches have no type element, and the list offers them as Traditional.
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All*", "Traditional"}));
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), (QStringList{"X1", "X2"}));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("2 waypoints"));
}

void TestMainWindow::changedFileIsOfferedAgain()
{
    // A page is read from its file when it is opened: a file that changed
    // since the open gives no page but the question, and yes reads it again.
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    QFile file(w.path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(GpxFile(Wpt("1", "1", "X1", "Geocache")));
    file.close();
    // The answer must be in place before the call, because the question is asked and answered
    // inside OpenCachePage().
    env.ui.yesNoAnswers = {false};
    w.frame->Controller()->OpenCachePage(0);
    QCOMPARE(env.ui.questions, QStringList{"The file \"" + w.path +
                                           "\" has changed since it was opened. Open it "
                                           "again?"});
    // After the no, the five rows of the old content are still listed, although the file on disk
    // now has a single waypoint.
    QCOMPARE(w.view->GetItemCount(), 5);
    env.ui.yesNoAnswers = {true};
    w.frame->Controller()->OpenCachePage(0);
    QTRY_COMPARE(ColumnTexts(*w.view, kColumnWaypoint), QStringList{"X1"});
    // Reading the file again also renews what the document compares with, so the next page would
    // open without a question.
    QVERIFY(!w.app.Document().SourceChanged());
}

// Checks the two sides of choosing several kinds: how the open menu behaves under mouse and keys,
// and how the choice is written to the state text and read back, older "kind" values included.
void TestMainWindow::severalKinds()
{
    TestEnv env;
    ShownMainWindow w(AlongTheTrack());
    QVERIFY(QTest::qWaitForWindowExposed(w.frame));
    QToolButton* button = w.bar->KindButton();
    const auto shown = [&] {
        QStringList names;
        for (int record : w.view->ShownRecords())
            names << w.view->GetDocument()->GetWaypoint(record)->m_strName.toString();
        // Sorted here, so the comparisons say which rows are shown and do not depend on the list's
        // own order.
        names.sort();
        return names;
    };
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All*", "Traditional", "Multi", "Unknown"}));

    // Clicks in the open list check entries one after the other and leave it
    // open; Space checks the entry under the keys too.
    QMenu* menu = w.bar->KindMenu();
    // popup() returns at once, unlike exec(), which would hold the test until the menu closed.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    for (const char* name : {"Traditional", "Unknown"}) {
        const QRect entry = menu->actionGeometry(KindEntry(*w.bar, name));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, entry.center());
        // A plain QMenu closes on the click that triggers an entry; this one has to stay open for
        // the next kind.
        QVERIFY(menu->isVisible());
    }
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All", "Traditional*", "Multi", "Unknown*"}));
    // The button names a single chosen kind, counts them from two on, and says "All" when none is
    // checked.
    QCOMPARE(button->text(), QStringLiteral("2 types"));
    QCOMPARE(shown(), (QStringList{"C1", "C3", "C4", "C5"}));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("Showing 4 of 5 waypoints"));
    menu->setActiveAction(KindEntry(*w.bar, "Multi"));
    QTest::keyClick(menu, Qt::Key_Space);
    QVERIFY(menu->isVisible());
    QCOMPARE(button->text(), QStringLiteral("3 types"));
    QCOMPARE(shown().size(), 5);
    QTest::keyClick(menu, Qt::Key_Escape);
    QVERIFY(!menu->isVisible());

    // Unchecking leaves the others; the set keeps them and brings them back.
    ClickKinds(*w.bar, {"Traditional"});
    QCOMPARE(shown(), (QStringList{"C2", "C4"}));
    const QString state = w.bar->StateText();
    // The newlines on both sides make the search match the whole line, so a longer list such as
    // types=2,4,5 would not pass. The line after it checks that the older single-kind value is
    // still written, as -1 for none.
    QVERIFY(state.contains(QStringLiteral("\ntypes=2,4\n")));
    QVERIFY(state.contains(QStringLiteral("\nkind=-1\n")));
    // All takes every check away, clicked again it stays.
    ClickKinds(*w.bar, {"All", "All"});
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All*", "Traditional", "Multi", "Unknown"}));
    QCOMPARE(button->text(), QStringLiteral("All"));
    QVERIFY(w.bar->Filter().ShowsAll());
    QCOMPARE(shown().size(), 5);
    w.bar->SetStateText(state);
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All", "Traditional", "Multi*", "Unknown*"}));
    QCOMPARE(shown(), (QStringList{"C2", "C4"}));
    QVERIFY(!w.bar->MoreButton()->isChecked());

    // A set with a single kind beside types shows at most that kind, as
    // the two together did.
    w.bar->SetStateText(QStringLiteral("kind=0\ntypes=0,2"));
    // Kind 0 cuts the types 0 and 2 down to 0, which is Traditional.
    QCOMPARE(KindEntries(*w.bar), (QStringList{"All", "Traditional*", "Multi", "Unknown"}));
    QCOMPARE(button->text(), QStringLiteral("Traditional"));
    QCOMPARE(shown(), (QStringList{"C1", "C3", "C5"}));
}

// Follows one row, GC2, through sorting, filtering and re-sorting. The selection belongs to the
// waypoint and not to the row number, and it ends when a filter hides that waypoint.
void TestMainWindow::filterKeepsSortAndSelection()
{
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    QVERIFY(QTest::qWaitForWindowExposed(w.frame));
    // Distance descending: GC5 first.
    ClickHeader(*w.view, 2);
    // The first click on Distance sorts ascending, the second turns the order round.
    ClickHeader(*w.view, 2);
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint),
             (QStringList{"GC5", "GC4", "GC3", "GC2", "GC1"}));
    w.view->setCurrentIndex(w.view->model()->index(RowOf(*w.view, "GC2"), 0));

    QTest::keyClicks(w.bar->TextField(), "mu");
    // "mu" matches "Muhle" and "Mühle". The descending distance still holds, so GC4 comes before
    // GC2, and the selected GC2 moves from row 3 to row 1.
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), (QStringList{"GC4", "GC2"}));
    QCOMPARE(w.view->currentIndex().row(), 1);
    QVERIFY(w.view->selectionModel()->isRowSelected(1, QModelIndex()));

    // A header click while filtering sorts the shown rows.
    ClickHeader(*w.view, 2);
    // A third click turns the same column back to ascending, and the selection moves with GC2 to
    // row 0.
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), (QStringList{"GC2", "GC4"}));
    QCOMPARE(w.view->currentIndex().row(), 0);

    // The selected row hidden: no selection; shown again: nothing comes back
    // from nowhere, and the order is the sort's.
    QTest::keyClicks(w.bar->TextField(), "hle am");
    // keyClicks() adds to what is in the field, so it now holds "muhle am", which only "Muhle am
    // Bach" contains.
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint), QStringList{"GC4"});
    QVERIFY(!w.view->selectionModel()->hasSelection());
    w.bar->TextField()->clear();
    QCOMPARE(ColumnTexts(*w.view, kColumnWaypoint),
             (QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}));
    QCOMPARE(w.frame->StatusText(), QStringLiteral("5 waypoints"));
}

void TestMainWindow::findThenKey_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("opens");
    // "mu" shows GC2 and GC4, in that order.
    QTest::newRow("down starts at the first row found")
        << "GC4" << int(Qt::Key_Down) << "GC2" << false;
    QTest::newRow("enter opens the kept selection")
        << "GC4" << int(Qt::Key_Return) << "GC4" << true;
    QTest::newRow("enter on a hidden selection") << "GC3" << int(Qt::Key_Return) << "GC2" << true;
    QTest::newRow("keypad enter, nothing selected") << "" << int(Qt::Key_Enter) << "GC2" << true;
    QTest::newRow("down, nothing selected") << "" << int(Qt::Key_Down) << "GC2" << false;
}

// The way from the search field into the list: Down starts at the first row found, while Enter
// opens the selected row if the filter still shows it and the first row found if not. Nothing else
// may take the focus on the way.
void TestMainWindow::findThenKey()
{
    QFETCH(QString, selected);
    QFETCH(int, key);
    QFETCH(QString, current);
    QFETCH(bool, opens);
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    QVERIFY(QTest::qWaitForWindowActive(w.frame));
    CMapWidget* map = w.frame->MapDock()->Map();
    if (!selected.isEmpty())
        w.view->SelectRecord(w.view->RecordIndexOfRow(RowOf(*w.view, selected)));
    // Stands ready before the key is sent, since Enter may open a page while keyClick() is still
    // running. The pages it has met are compared at the end.
    CModalDriver driver;
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.bar->TextField(), "mu");
    QTest::keyClick(w.bar->TextField(), Qt::Key(key));
    QCoreApplication::processEvents();

    // Asks the frame for its own focus widget and not the application, so a page window that was
    // active for a moment does not change the answer.
    QCOMPARE(w.frame->focusWidget(), static_cast<QWidget*>(w.view));
    const int row = RowOf(*w.view, current);
    QCOMPARE(w.view->SelectedRow(), row);
    QCOMPARE(w.view->currentIndex().row(), row);
    // The map rings the same waypoint.
    QCOMPARE(map->Scene().m_nSelectedRecord, w.view->RecordIndexOfRow(row));
    // The expected page is built anew from the document by name, so it shows that the right
    // waypoint was opened and not just that some page was.
    QCOMPARE(driver.pages,
             opens ? QStringList{BuildCachePageOfName(w.app.Document(), current).strPage}
                   : QStringList());
}

// Exports the same file with and without a filter: the list's filter is a matter of the view, and
// the export, the record count and the distance texts must still cover all five waypoints.
void TestMainWindow::filterNeverTouchesDocument()
{
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    const QString all = w.dir.filePath("all.psp");
    const QString filtered = w.dir.filePath("filtered.psp");
    env.ui.saveFileAnswers = {{all, 0}};
    w.frame->OnExport();
    QTest::keyClicks(w.bar->TextField(), "tower");
    QCOMPARE(w.view->GetItemCount(), 1);
    env.ui.saveFileAnswers = {{filtered, 0}};
    w.frame->OnExport();
    QFile a(all), b(filtered);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    // The same records (the pushpin ids go on counting from one export to
    // the next): the count field and every byte of the five records' texts.
    const QByteArray exported = a.readAll();
    const QByteArray whileFiltered = b.readAll();
    QCOMPARE(whileFiltered.size(), exported.size());
    // Offset 12 holds the count of records. The cast to quint8 comes first because char may be
    // signed.
    QCOMPARE(int(quint8(whileFiltered.at(12))), 5);
    for (const QString name : {"GC1", "GC2", "GC3", "GC4", "GC5"}) {
        // The name field: its length, then UTF-16LE.
        const QByteArray field =
            char(name.size()) +
            QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        // For "GC1" the field is the length byte 3 and then six bytes, two for each letter. The
        // length in front makes this a search for a real name field and not for letters that
        // happen to stand in some text.
        QVERIFY(whileFiltered.contains(field));
    }
    QCOMPARE(w.app.Document().GetWaypointCount(), 5);

    // "Distance from Home" while filtering rewrites the hidden rows too.
    w.view->OnSetHomeAgain();
    // The filter is taken away only after the home command has run, so an empty distance would
    // show a row that the command passed over while it was hidden.
    w.bar->TextField()->clear();
    QCOMPARE(w.view->GetItemCount(), 5);
    for (int r = 0; r < 5; ++r)
        QVERIFY(!w.view->GetItemText(r, 2).isEmpty());
}

// One short and one long waypoint: the long one must widen its columns, and the rest must not fall
// below either the designed width or the room the title needs.
void TestMainWindow::columnsFitTheirTexts()
{
    TestEnv env;
    const QByteArray longName = "GC-A-RATHER-LONG-WAYPOINT-CODE";
    const QByteArray longTitle = "A description much longer than the designed width shows";
    ShownMainWindow w(GpxFile(
        Wpt("52.1", "5", "GC1", "Geocache") +
        Wpt("52.2", "5", longName.constData(), "Geocache", "", nullptr, longTitle.constData())));
    // The widths are checked with the view's own font, the one its rows are drawn with; another
    // font would give other lengths.
    const QFontMetrics metrics(w.view->font());
    QHeaderView* header = w.view->header();
    // The whole text and the icon fit: the delegate does not elide it.
    QVERIFY(header->sectionSize(kColumnWaypoint) >=
            metrics.horizontalAdvance(QString::fromLatin1(longName)) + w.view->iconSize().width());
    QVERIFY(header->sectionSize(kColumnDescription) >=
            metrics.horizontalAdvance(QString::fromLatin1(longTitle)));
    // Short texts keep the designed widths, but a title with its sort mark
    // is never cut.
    for (int c = 0; c < kDesignedColumnCount; ++c) {
        QVERIFY(header->sectionSize(c) >= ColumnWidth(c));
        QVERIFY(header->sectionSize(c) >= w.view->SortHeader()->TitleWidth(c));
    }
    // A zero means that the user has not sized that column. Fitting must not count as sizing, or
    // the fitted widths would be kept for files they do not suit.
    QCOMPARE(w.view->UserColumnWidths(), std::vector<int>(kColumnCount, 0));
}

// The first window is changed and closed, the second is opened on another file from the same
// profile. Size, position, the closed dock, the column choice and the one width the user set have
// to come back, while the columns the user never sized are fitted to the new file.
void TestMainWindow::windowStateRoundTrip()
{
    TestEnv env;
    int userWidth = 0;
    QRect geometry;
    {
        ShownMainWindow w(FiveCaches());
        QVERIFY(QTest::qWaitForWindowExposed(w.frame));
        // A profile without a window state: the default size, on the screen.
        QCOMPARE(w.frame->size(), DefaultSizeOn(w.frame));
        QVERIFY(w.frame->screen()->availableGeometry().contains(w.frame->frameGeometry()));
        w.frame->resize(760, 500);
        // What the header does when the user drags a section's edge.
        userWidth = w.view->header()->sectionSize(kColumnDescription) + 57;
        w.view->header()->resizeSection(kColumnDescription, userWidth);
        // Taken before close(), as the second window has to come up with exactly this geometry.
        geometry = w.frame->geometry();
        // Columns chosen from the header's menu, one dragged to the front.
        QMenu* menu = w.view->ColumnsMenu();
        emit menu->aboutToShow();
        // Triggering an entry toggles its column: "D" was hidden and appears, "Bearing" was shown
        // and goes.
        for (QAction* action : menu->actions())
            if (action->text() == u"D" || action->text() == u"Bearing")
                action->trigger();
        // moveSection() works with positions on the screen and not with column numbers, so the
        // column is first turned into its current position.
        w.view->header()->moveSection(w.view->header()->visualIndex(kColumnDifficulty), 0);
        // A dock joins the stored state: the map, closed, stays closed.
        QVERIFY(w.frame->MapDock()->isVisible());
        w.frame->MapDock()->close();
        w.frame->close();
    }
    ShownMainWindow again(GpxFile(Wpt("52.1", "5", "GC1", "Geocache", "", nullptr,
                                      "A description much longer than the width the user chose")));
    QCOMPARE(again.frame->size(), QSize(760, 500));
    QCOMPARE(again.frame->geometry(), geometry);
    QVERIFY(QTest::qWaitForWindowExposed(again.frame));
    QVERIFY(!again.frame->MapDock()->isVisible());
    // The user's width survives the restart and a file with longer texts;
    // the other columns are fitted again.
    QCOMPARE(again.view->header()->sectionSize(kColumnDescription), userWidth);
    std::vector<int> expected(kColumnCount, 0);
    expected[kColumnDescription] = userWidth;
    QCOMPARE(again.view->UserColumnWidths(), expected);
    // The list is in the order on the screen: the dragged column stands first and Bearing is
    // missing.
    QCOMPARE(again.view->ShownColumns(),
             (std::vector<int>{kColumnDifficulty, kColumnWaypoint, kColumnDescription,
                               kColumnDistance, kColumnPlaced, kColumnLogged}));
    QVERIFY(again.view->header()->sectionSize(kColumnDifficulty) >= ColumnWidth(kColumnDifficulty));
}

// The rows hold text that cannot be decoded, text that decodes to something that is no window
// state, and sizes out of range, one for each way a profile entry can be useless.
void TestMainWindow::windowStateGarbage_data()
{
    QTest::addColumn<QString>("geometry");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("widths");
    QTest::addColumn<QString>("viewer");
    QTest::newRow("not base64") << "!!!"
                                << "%%%"
                                << "wide,narrow"
                                << "big";
    QTest::newRow("base64 of nonsense") << "AAAA/////w=="
                                        << "AQID"
                                        << "-5,0,99999"
                                        << "5,5";
    QTest::newRow("huge viewer") << ""
                                 << ""
                                 << ",,,,,,,,,,,,,,,,,,,,,,,,"
                                 << "100000,100000";
}

// A profile entry that makes no sense has to count as if it were not there: the window, the
// columns and the viewer all start with their defaults.
void TestMainWindow::windowStateGarbage()
{
    QFETCH(QString, geometry);
    QFETCH(QString, state);
    QFETCH(QString, widths);
    QFETCH(QString, viewer);
    TestEnv env;
    WriteProfileString("Window", "Geometry", geometry);
    WriteProfileString("Window", "State", state);
    WriteProfileString("Window", "ColumnWidths", widths);
    WriteProfileString("Window", "ViewerSize", viewer);
    ShownMainWindow w(FiveCaches());
    QCOMPARE(w.frame->size(), DefaultSizeOn(w.frame));
    QCOMPARE(w.view->UserColumnWidths(), std::vector<int>(kColumnCount, 0));
    for (int c = 0; c < kDesignedColumnCount; ++c)
        QVERIFY(w.view->header()->sectionSize(c) >= ColumnWidth(c));
    // An invalid QSize stands for "nothing stored". The table's word, its 5 by 5 and its 100000 by
    // 100000 all have to be read that way.
    QCOMPARE(ReadViewerSize(), QSize());
    CHtmlDialog viewerWindow(w.frame);
    // 720 by 800, or as high as the screen leaves room for with the frame.
    const int screenHeight = w.frame->screen()->availableGeometry().height();
    // On a screen 800 high this gives 800 - 60 = 740.
    QCOMPARE(viewerWindow.size(), QSize(720, qMin(800, screenHeight - 60)));
    // Closing the viewer keeps its size for the next one.
    viewerWindow.resize(650, 500);
    viewerWindow.reject();
    QCOMPARE(ReadViewerSize(), QSize(650, 500));
    CHtmlDialog next(w.frame);
    QCOMPARE(next.size(), QSize(650, 500));
}

void TestMainWindow::defaultSizes_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("viewer");
    // Three quarters of 1920 by 1050 are 1440 by 787.5, rounded to 788. The viewer's 800 fits, as
    // 1050 - 60 is more.
    QTest::newRow("full HD") << QSize(1920, 1050) << QSize(1440, 788) << QSize(720, 800);
    QTest::newRow("4K") << QSize(3840, 2110) << QSize(2880, 1583) << QSize(720, 800);
    // Three quarters would be only 960 by 578, so the minimum of 1000 by 700 applies. The viewer
    // gets 770 - 60 = 710.
    QTest::newRow("laptop: at least 1000 by 700")
        << QSize(1280, 770) << QSize(1000, 700) << QSize(720, 710);
    // The minimum itself does not fit here, so the window gets the screen less 40 in width and 60
    // in height: 984 by 680.
    QTest::newRow("small: the screen, less the frame")
        << QSize(1024, 740) << QSize(984, 680) << QSize(720, 680);
}

// Both functions are static and take the screen's size as an argument, so screens that the test
// platform does not have can be checked without opening a window.
void TestMainWindow::defaultSizes()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QSize, viewer);
    QCOMPARE(CMainFrame::DefaultSize(screen), window);
    QCOMPARE(CHtmlDialog::FittedSize(CHtmlDialog::kDefaultSize, screen), viewer);
}

// Description takes up the room the other columns leave, but never less than its fitted width, and
// only until the user sizes it. The test goes through wide, narrow, wide again and then a width
// set by hand.
void TestMainWindow::descriptionStretches()
{
    ShownList list(FiveCaches());
    CWayfoldView& view = *list.view;
    QHeaderView* header = view.header();
    const auto columnsEnd = [&] { return header->length(); };
    // Wide: the columns reach the list's right edge, and no further.
    view.resize(1400, 400);
    // Polled, because the view may adjust its columns only when later events are handled.
    QTRY_COMPARE(columnsEnd(), view.viewport()->width());
    const int wide = header->sectionSize(kColumnDescription);
    // Narrow: Description keeps its fitted width and the list scrolls.
    view.resize(300, 400);
    QTRY_VERIFY(view.viewport()->width() < 300);
    const int fitted = header->sectionSize(kColumnDescription);
    QVERIFY(fitted < wide);
    QVERIFY(columnsEnd() > view.viewport()->width());
    QVERIFY(fitted >= ColumnWidth(kColumnDescription));
    // Another column dragged wider: Description gives way.
    view.resize(1400, 400);
    QTRY_COMPARE(header->sectionSize(kColumnDescription), wide);
    header->resizeSection(kColumnPlaced, header->sectionSize(kColumnPlaced) + 30);
    // The 30 pixels that Placed gained are taken from Description, so the sum still equals the
    // viewport's width.
    QCOMPARE(header->sectionSize(kColumnDescription), wide - 30);
    QCOMPARE(columnsEnd(), view.viewport()->width());
    // Sized by the user, it stays as the user left it.
    header->resizeSection(kColumnDescription, fitted + 5);
    view.resize(1200, 400);
    QTRY_VERIFY(view.viewport()->width() > 1100);
    // At about 1200 pixels there is room to stretch, so an unchanged width shows that sizing by
    // hand has ended the stretching.
    QCOMPARE(header->sectionSize(kColumnDescription), fitted + 5);
}

// Goes through the life of the list in one run, each step building on the order the last one left:
// filling it past its limit, choosing from it, losing a file, meeting a path that is no regular
// file, and clearing it.
void TestMainWindow::recentFiles()
{
#if WAYFOLD_POSIX_TESTS
    TestEnv env;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        paths << dir.filePath(QStringLiteral("file%1.gpx").arg(i));
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(GpxFile(Wpt("1", "1", "R1", "Geocache")));
    }
    const QString broken = dir.filePath("broken.gpx");
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<gpx");
    }
    CWayfoldApp app;
    app.InitInstance({paths[0]}, dir.path());
    for (int i = 1; i < 12; ++i)
        app.OpenDocumentFile(paths[i]);
    // Opening one again moves it to the top; a file that failed to load is
    // not added.
    app.OpenDocumentFile(paths[5]);
    app.OpenDocumentFile(broken);
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + broken +
                                             ": Error parsing start element tag at line 1, "
                                             "column 4"});
    // Files 0 to 11 are opened in turn, then 5 again, which moves up and is not listed twice. Ten
    // are kept, newest first, so files 0 and 1 have dropped off the end.
    const QStringList expected = {paths[5], paths[11], paths[10], paths[9], paths[8],
                                  paths[7], paths[6],  paths[4],  paths[3], paths[2]};
    QCOMPARE(ReadRecentFiles(), expected);

    CMainFrame* frame = app.MainFrame();
    frame->UpdateRecentMenu();
    QList<QAction*> items = frame->RecentMenu()->actions();
    // The files, a separator and "Clear List".
    QCOMPARE(items.size(), 12);
    QVERIFY(items[10]->isSeparator());
    QCOMPARE(items[11]->text(), QStringLiteral("&Clear List"));
    items.resize(10);
    QCOMPARE(items[0]->text(), QStringLiteral("&1 file5.gpx"));
    QCOMPARE(items[0]->toolTip(), paths[5]);
    // The tenth entry has its shortcut on the 0, because the 1 belongs to the first entry.
    QCOMPARE(items[9]->text(), QStringLiteral("1&0 file2.gpx"));

    // Chosen from the menu: the file opens and moves to the top.
    items[3]->trigger();
    QCOMPARE(frame->windowTitle(), QStringLiteral("file9.gpx - Wayfold"));
    // items[3] was file 9, after 5, 11 and 10.
    QCOMPARE(ReadRecentFiles().first(), paths[9]);

    // A file that is gone: a message, off the list, the open file stays.
    QVERIFY(QFile::remove(paths[8]));
    // The menu is made again after the file was removed, and the entry is still there: that the
    // file is gone is noticed when it is chosen. The full path is in the tool tip, which is how
    // the entry is found.
    frame->UpdateRecentMenu();
    QAction* gone = nullptr;
    for (QAction* item : frame->RecentMenu()->actions())
        if (item->toolTip() == paths[8])
            gone = item;
    QVERIFY(gone);
    gone->trigger();
    QCOMPARE(
        env.TakeMessages(),
        QStringList{"\"" + paths[8] + "\" no longer exists; it was taken off the recent files."});
    QVERIFY(!ReadRecentFiles().contains(paths[8]));
    QCOMPARE(ReadRecentFiles().size(), 9);
    QCOMPARE(frame->windowTitle(), QStringLiteral("file9.gpx - Wayfold"));
    // Nine files, the separator and "Clear List". UpdateRecentMenu() is not called here, so the
    // menu must have been brought up to date when the path was taken off.
    QCOMPARE(frame->RecentMenu()->actions().size(), 9 + 2);

    // One that is now a FIFO: said what it is at once, never opened, kept.
    QVERIFY(QFile::remove(paths[7]));
    // Opening a FIFO to read it waits until something writes to it, so a program that did not look
    // at the kind of file first would hang here.
    QCOMPARE(mkfifo(QFile::encodeName(paths[7]).constData(), 0600), 0);
    for (QAction* item : frame->RecentMenu()->actions())
        if (item->toolTip() == paths[7])
            item->trigger();
    QCOMPARE(env.TakeMessages(),
             QStringList{"Load failed: " + paths[7] + " is not a regular file"});
    QVERIFY(ReadRecentFiles().contains(paths[7]));
    QCOMPARE(frame->windowTitle(), QStringLiteral("file9.gpx - Wayfold"));

    // "Clear List" empties it; the open file stays open.
    frame->RecentMenu()->actions().last()->trigger();
    QCOMPARE(ReadRecentFiles(), QStringList());
    QVERIFY(frame->RecentMenu()->actions().isEmpty());
    QVERIFY(!frame->RecentMenu()->isEnabled());
    QCOMPARE(frame->windowTitle(), QStringLiteral("file9.gpx - Wayfold"));
    // Given as the file to open, the same, with no progress window.
    app.OpenDocumentFile(paths[7]);
    QCOMPARE(env.TakeMessages(),
             QStringList{"Load failed: " + paths[7] + " is not a regular file"});
    QVERIFY(!frame->findChild<QWidget*>("loadProgress"));

    // A tab in a name would start the shortcut column: the menu and the
    // title show it as U+FFFD.
    const QString tabbed = dir.filePath("tab\tname.gpx");
    QVERIFY(WriteBytes(tabbed, GpxFile(Wpt("1", "2", "T1", "Geocache"))));
    app.OpenDocumentFile(tabbed);
    QCOMPARE(frame->windowTitle(), u"tab\uFFFDname.gpx - Wayfold"_qs);
    frame->UpdateRecentMenu();
    QCOMPARE(frame->RecentMenu()->actions().first()->text(), u"&1 tab\uFFFDname.gpx"_qs);
    // The replacement is for display only; the tool tip keeps the real path, tab included.
    QCOMPARE(frame->RecentMenu()->actions().first()->toolTip(), tabbed);
#else
    QSKIP("needs FIFOs and device nodes (POSIX)");
#endif
}

void TestMainWindow::failedOpenKeepsWhatWasOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The two expectations exclude each other: a row with a message describes a file that is
    // refused, and a row without one gives the status text of a file that opens.
    QTest::addColumn<QString>("message"); // after "Load failed: PATH"; empty: it opens
    QTest::addColumn<QString>("status");
    // The second line is <wpt></gpx>: the wrong name begins after <wpt> and </, seven characters,
    // hence column 8.
    QTest::newRow("broken") << QByteArray("<gpx>\n<wpt></gpx>")
                            << ": Start-end tags mismatch at line 2, column 8" << QString();
    QTest::newRow("empty") << QByteArray() << " is empty" << QString();
    QTest::newRow("other XML") << QByteArray("<rss><channel/></rss>")
                               << " is not a GPX file (no waypoints)" << QString();
    // A file without waypoints but with tracks or routes does open. It gives an empty list and a
    // status text that says what it holds, with the singular for the one route.
    QTest::newRow("tracks only") << GpxFile("<trk/><trk/><trk/><rte/>") << QString()
                                 << "No waypoints in this file: 3 tracks, 1 route";
}

// A file that cannot be loaded must leave no trace: title, rows, status text, path, pins and
// recent files all stay those of the file that was open.
void TestMainWindow::failedOpenKeepsWhatWasOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QString, status);
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    CMapWidget* map = w.frame->MapDock()->Map();
    QCOMPARE(int(map->Scene().Pins().size()), 5);
    const QString before = w.frame->StatusText();
    const QString path = w.dir.filePath("other.gpx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    w.app.OpenDocumentFile(path);
    if (message.isEmpty()) {
        QCOMPARE(env.TakeMessages(), QStringList());
        QCOMPARE(w.frame->windowTitle(), QStringLiteral("other.gpx - Wayfold"));
        QCOMPARE(w.view->GetItemCount(), 0);
        QCOMPARE(w.frame->StatusText(), status);
        return;
    }
    QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + path + message});
    QCOMPARE(w.frame->windowTitle(), QStringLiteral("shown.gpx - Wayfold"));
    QCOMPARE(ColumnTexts(*w.view, 0), (QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}));
    QCOMPARE(w.frame->StatusText(), before);
    QCOMPARE(w.app.Document().m_strFilePath, w.path);
    QTRY_COMPARE(int(map->Scene().Pins().size()), 5);
    QVERIFY(!ReadRecentFiles().contains(QFileInfo(path).absoluteFilePath()));
}

void TestMainWindow::droppedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");
    // The same bytes are used plain, under another extension and inside an archive, so the rows of
    // the table differ only in how the file is packed.
    const QByteArray gpx =
        GpxFile(Wpt("1", "1", "D1", "Geocache") + Wpt("1", "2", "D2", "Geocache"));
    QTest::newRow(".gpx") << "drop.gpx" << gpx << QStringList{"D1", "D2"} << QStringList();
    QTest::newRow(".XML, any case")
        << "drop.XML" << gpx << QStringList{"D1", "D2"} << QStringList();
    QTest::newRow(".zip pocket query")
        << "drop.zip" << ZipFile({{QStringLiteral("1234567.gpx"), gpx}}) << QStringList{"D1", "D2"}
        << QStringList();
    QTest::newRow("unsupported") << "notes.txt" << QByteArray("just some notes")
                                 << QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}
                                 << QStringList{" is not an XML file"};
}

// The drag events are made by hand and sent to the frame. In a real drag the drop arrives only if
// the enter event was accepted, but sendEvent() does not depend on that, so both are checked.
void TestMainWindow::droppedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    const QString path = w.dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = w.view->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.frame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.frame, &drop);
    QVERIFY(drop.isAccepted());
    if (messages.isEmpty()) {
        // Polled, so an open that ends only after the drop event has returned is waited for as
        // well; the rows are compared after that.
        QTRY_COMPARE(w.frame->windowTitle(), name + " - Wayfold");
        QCOMPARE(env.TakeMessages(), QStringList());
    } else {
        // Not read: what was open stays.
        QTRY_COMPARE(env.ui.messages.size(), 1);
        QCOMPARE(env.TakeMessages(), QStringList{"Load failed: " + path + messages[0]});
        QCOMPARE(w.frame->windowTitle(), QStringLiteral("shown.gpx - Wayfold"));
    }
    QCOMPARE(ColumnTexts(*w.view, 0), rows);

    // Something that is no local file is not taken.
    QMimeData text;
    text.setText(QStringLiteral("GC1"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so it can end up accepted only if the frame accepts it.
    refused.setAccepted(false);
    QApplication::sendEvent(w.frame, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestMainWindow::slowLoad_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("waited for") << false;
}

// Replaces the load by one that the test holds up, to look at the window while a load is running.
// The timer's handler either cancels or lets the load go on; the checks below follow the two ways.
void TestMainWindow::slowLoad()
{
    QFETCH(bool, cancel);
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    QVERIFY(QTest::qWaitForWindowExposed(w.frame));
    const QString other = w.dir.filePath("other.gpx");
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(GpxFile(Wpt("1", "1", "X1", "Geocache")));
    }
    // A load that takes as long as the test wants, and that asks to show a
    // message on its way, as the loader does.
    QSemaphore go;
    // Written by the loading thread and read by the test, hence atomic. It starts as true so that
    // a load that never ran would fail the check as well.
    std::atomic<bool> onGuiThread{true};
    // The lambda refers to locals of this test, so the load has to end before they go. In the
    // cancelled case that is ensured by release() and the wait for no pending loads.
    w.app.SetDocumentLoad([&](CWayfoldDoc& doc, const QString& path) {
        onGuiThread = QThread::currentThread() == qApp->thread();
        UiServices().ShowMessage(QStringLiteral("from the load"));
        go.acquire();
        return doc.OnOpenDocument(path);
    });

    QString label;
    bool messagesWhileLoading = true;
    // OpenDocumentFile() does not return while the load is held up, so the progress window can be
    // reached only from a timer that fires inside that call. It has to be started first.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        QProgressDialog* progress = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "loadProgress" && top->isVisible())
                progress = qobject_cast<QProgressDialog*>(top);
        // The progress window is not up yet, so the next tick looks again.
        if (!progress)
            return;
        poll.stop();
        label = progress->labelText();
        messagesWhileLoading = !env.ui.messages.isEmpty();
        if (cancel) {
            QPushButton* button = progress->findChild<QPushButton*>();
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            go.release();
        }
    });
    poll.start();
    w.app.OpenDocumentFile(other);

    QCOMPARE(label, QStringLiteral("Opening other.gpx (") +
                        QString::number(QFileInfo(other).size()) + " bytes)...");
    QVERIFY(!onGuiThread);
    // Nothing of the load reached the screen while it ran.
    QVERIFY(!messagesWhileLoading);
    if (cancel) {
        // The open file exactly as it was; the load goes on until it ends,
        // and is freed then, its message never shown.
        QCOMPARE(w.frame->windowTitle(), QStringLiteral("shown.gpx - Wayfold"));
        QCOMPARE(ColumnTexts(*w.view, 0), (QStringList{"GC1", "GC2", "GC3", "GC4", "GC5"}));
        QCOMPARE(w.app.Document().GetWaypointCount(), 5);
        QCOMPARE(w.app.Document().m_strFilePath, w.path);
        // Cancelling does not stop the thread: it only gives up the result, and the load is still
        // counted as pending.
        QCOMPARE(PendingDocumentLoads(), 1);
        // The end of the program can give up on a load that never ends.
        QVERIFY(!WaitForPendingDocumentLoads(50));
        go.release();
        QTRY_COMPARE(PendingDocumentLoads(), 0);
        QCOMPARE(env.TakeMessages(), QStringList());
        QCOMPARE(ReadRecentFiles(), QStringList{w.path});
    } else {
        QCOMPARE(w.frame->windowTitle(), QStringLiteral("other.gpx - Wayfold"));
        QCOMPARE(ColumnTexts(*w.view, 0), QStringList{"X1"});
        // The message sent from the loading thread was held back and is shown once the load has
        // ended. After a cancel it is dropped, as the branch above checks.
        QCOMPARE(env.TakeMessages(), QStringList{"from the load"});
    }
}

void TestMainWindow::progressText_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << 1023 << "Opening f.gpx (1023 bytes)...";
    // 1536 / 1024 = 1.5. The row before has the last size still given in bytes, 1023. In the row
    // after, 104858 is a tenth of 1048576, which makes 3.1 MB.
    QTest::newRow("KB") << 1536 << "Opening f.gpx (1.5 KB)...";
    QTest::newRow("MB") << 3 * 1024 * 1024 + 104858 << "Opening f.gpx (3.1 MB)...";
}

void TestMainWindow::progressText()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QFile file(dir.filePath("f.gpx"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Gives the file its length without writing any content; the text depends on the size alone.
    QVERIFY(file.resize(size));
    file.close();
    QCOMPARE(LoadProgressText(file.fileName()), text);
}

void TestMainWindow::pageWindowTitles()
{
    TestEnv env;
    ShownMainWindow w(FiveCaches());
    QString title;
    const auto readTitle = [&](QDialog* dialog) {
        title = dialog->windowTitle();
        // The page is modal: until the dialog is closed here, the call that opened it does not
        // return.
        dialog->reject();
    };
    // The argument is a row of the list and not a record: GC2 is row 1 by name but record 3 in the
    // file. A dialog that never came up leaves seen false.
    QVERIFY(
        RunModal([&] { w.frame->Controller()->OpenCachePage(RowOf(*w.view, "GC2")); }, readTitle)
            .seen);
    QCOMPARE(title, QStringLiteral("GC2 Sklenářská Mühle"));
    QVERIFY(RunModal([&] { w.frame->OnInformation(); }, readTitle).seen);
    QCOMPARE(title, QStringLiteral("Information"));
}

// Walks the focus chain of the open sheet to see what Tab reaches first, then turns the pages from
// the keyboard while a button has the focus.
void TestMainWindow::settingsKeyboard()
{
    TestEnv env;
    CSettingsPropSheet sheet(QStringLiteral("Settings"));
    // The -1 is no valid page, so values that were never set cannot pass as a turned page.
    int pagesBefore = -1, pageAfterCtrlTab = -1, pageAfterCtrlShiftTab = -1;
    QStringList order;
    const ModalRun run = RunModal(
        [&] { sheet.DoModal(); },
        [&](QDialog* dialog) {
            // Only direct children are searched, so a tab widget or button box inside a page is
            // not taken for the sheet's own.
            auto* tabs = dialog->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
            auto* buttons =
                dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(buttons && tabs);
            QWidget* page = tabs->currentWidget();
            // Tab from the tab bar: the page's own controls come first.
            for (QWidget* w = dialog->nextInFocusChain(); w != dialog; w = w->nextInFocusChain()) {
                // The chain also holds widgets that Tab skips and the controls of pages not shown;
                // neither is a stop for the user. The chain is a ring, so the loop ends when it is
                // back at the dialog.
                if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible())
                    continue;
                if (page->isAncestorOf(w))
                    order << QStringLiteral("page");
                else if (buttons->isAncestorOf(w))
                    order << qobject_cast<QAbstractButton*>(w)->text().remove(u'&');
            }
            // Keeps the first of each name, so the many controls of the page become one "page" in
            // front of the buttons.
            order.removeDuplicates();
            // Ctrl+Tab with the focus on OK still turns the page.
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            QVERIFY(ok);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            ok->setFocus();
            pagesBefore = tabs->currentIndex();
            QTest::keyClick(ok, Qt::Key_Tab, Qt::ControlModifier);
            pageAfterCtrlTab = tabs->currentIndex();
            // Turning the page may have moved the focus, so the second key goes to whatever has it
            // now. Shift with Tab arrives in Qt as Key_Backtab.
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : ok;
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            pageAfterCtrlShiftTab = tabs->currentIndex();
            dialog->reject();
        });
    QVERIFY(run.seen);
    QCOMPARE(order, (QStringList{"page", "OK", "Cancel", "Help"}));
    QCOMPARE(pageAfterCtrlTab, pagesBefore + 1);
    QCOMPARE(pageAfterCtrlShiftTab, pagesBefore);
}

// The proposed name comes up selected and with the focus, so typing replaces it: the field ends as
// "Camp" and not as "New pointCamp".
void TestMainWindow::refPointNameSelected()
{
    TestEnv env;
    CRefPointDlg dlg;
    QString selected;
    bool focused = false;
    QVERIFY(RunModal([&] { dlg.DoModal(); },
                     [&](QDialog* dialog) {
                         selected = Child<QLineEdit>(dlg, "pointName")->selectedText();
                         focused = dialog->focusWidget() == Child<QLineEdit>(dlg, "pointName");
                         QTest::keyClicks(Child<QLineEdit>(dlg, "pointName"), "Camp");
                         dialog->reject();
                     })
                .seen);
    QCOMPARE(selected, QStringLiteral("New point"));
    QVERIFY(focused);
    // The dialog object is still alive after the reject, so its field can be read here.
    QCOMPARE(Child<QLineEdit>(dlg, "pointName")->text(), QStringLiteral("Camp"));
}

// Both file dialogs have to fall back to the home folder when the folder proposed to them does not
// exist, and must not offer its last part as a file name.
void TestMainWindow::dialogsStartAtHome()
{
    TestEnv env;
    const QString missing = QDir::homePath() + QStringLiteral("/Documents");
    // The test means something only where the home folder has no Documents, so this is checked
    // first.
    QVERIFY(!QFileInfo::exists(missing));
    QString folder, name;
    const auto look = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        folder = files->directory().absolutePath();
        auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
        // The words put in for a missing field differ from the empty string expected below, so a
        // dialog without a name field fails and does not pass by accident.
        name = edit ? edit->text() : QStringLiteral("no name field");
        dialog->reject();
    };
    // Export: the documents folder does not exist, so no "Documents" name.
    CQtUiServices services;
    QVERIFY(RunModal(
                [&] {
                    services.GetSaveFileName("Export", missing, {"Pocket Street (*.psp)"}, "psp",
                                             nullptr);
                },
                look)
                .seen);
    QCOMPARE(folder, QDir::homePath());
    QCOMPARE(name, QString());
    // Open, from a program started without a file, the same.
    CWayfoldApp app;
    app.InitInstance({FixturePath("three.gpx")}, missing);
    // Without a path the open dialog has no file whose folder it could start in, and the missing
    // documents folder is all that is left to it.
    app.Document().m_strFilePath.clear();
    QVERIFY(RunModal([&] { app.OnFileOpen(); }, look).seen);
    QCOMPARE(folder, QDir::homePath());
    QCOMPARE(name, QString());
}

// Provides main() with a QApplication, as the widgets need. The .moc file is included below
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
