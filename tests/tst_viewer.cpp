// The page viewer driven as a user drives it: links clicked, keys pressed,
// menu items triggered, on pages written beside each test. Pictures are
// checked through the control's answers; network pictures against a loopback
// server the test runs itself.

#include "guisupport.h"
#include "testsupport.h"

#include "common/settingsstore.h"
#include "document/wayfolddoc.h"
#include "imaging/decodedimage.h"
#include "pages/cachepage.h"
#include "stats/cachestats.h"
#include "viewer/htmlview.h"
#include "viewer/imageresources.h"
#include "viewer/networkimagefetcher.h"
#include "viewer/pagepieces.h"
#include "viewer/pageviewdlg.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGlyphRun>
#include <QMenu>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Records every picture request as the viewer's filter left it, and the
// hook's result.
class CRecordingViewer : public CPageViewDlg
{
public:
    using CPageViewDlg::CPageViewDlg;
    // One picture request, with the name both before and after the base class has handled it, so a
    // test can tell what the page asked for from what the viewer turned it into.
    struct Request
    {
        // The two differ when the viewer rewrites the name: with network pictures off, a web
        // address in strAsked stands beside "dummy" in strName.
        QString strAsked, strName;
        // The base class's return value. pictureAnswers() expects 1 for a picture the viewer
        // supplies itself and 0 for a name it has no picture for.
        int nResult;
    };
    // In the order the requests came. Nothing clears the list when another page is shown, so after
    // a second ShowPage() of a page with one picture it holds two entries.
    QList<Request> requests;

protected:
    // Passes the request through unchanged in effect: the base class does the work and its result
    // is returned, so the window behaves as a plain CPageViewDlg would while being recorded.
    int OnInlineImage(CInlineImageRequest& request) override
    {
        // Taken as a copy before the call, because the request goes to the base class by non-const
        // reference and its name may have been replaced when the call returns.
        const QString asked = request.strName;
        const int result = CPageViewDlg::OnInlineImage(request);
        requests.append({asked, request.strName, result});
        return result;
    }
};

// Shows the window and comes back only when its page is imported and laid out, so a test can click
// and measure at once. The default size is small on purpose of the scroll tests: the eighty lines
// of TallPage() do not fit in it. A failed check in here leaves this helper, not the calling test,
// which then fails as already recorded.
void Open(CPageViewDlg& dlg, QSize size = QSize(300, 240))
{
    // Sized before it is shown, so that the page gets its layout at the width the test asked for.
    dlg.resize(size);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Lays the whole page out, which asks for every picture; a page in
    // pieces is all in first.
    QTRY_VERIFY(!dlg.HtmlControl()->IsImporting());
    // The returned size is not used; asking for it makes the layout finish.
    dlg.HtmlControl()->document()->documentLayout()->documentSize();
}

// Clicks the link whose text is `text`.
void ClickLink(CHtmlView* view, const QString& text)
{
    // find() gives the first match from the top with the match selected, so the text must not
    // occur earlier on the page than the link itself. No match gives a null cursor.
    QTextCursor found = view->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor inside(view->document());
    // One character into the match, so the caret stands between two letters of the link. For a
    // match starting at 7 the caret is at 8, and a click there hits link text on either side of
    // it.
    inside.setPosition(found.selectionStart() + 1);
    view->setTextCursor(inside); // scrolls the link into view
    // In viewport coordinates, which depend on the scroll position, so it has to be taken after
    // the cursor was set and the view had scrolled.
    const QPoint at = view->cursorRect(inside).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The text of the page now in the control, with a line break between paragraphs. Tests use it to
// tell which page is showing.
QString Shown(CPageViewDlg& dlg)
{
    return dlg.HtmlControl()->toPlainText();
}

// Builds a page with `head` in its first paragraph, eighty numbered lines and `tail` in its last
// paragraph. Both are put in as markup, not escaped, so they can hold links and anchors.
// scrollKeys() looks up one of the numbered lines by its exact markup, so the wording here and
// there must agree.
QString TallPage(const QString& head, const QString& tail = QString())
{
    QString page = QStringLiteral("<html><body><p>") + head + QStringLiteral("</p>");
    for (int i = 0; i < 80; ++i)
        page += QStringLiteral("<p>line %1 of a long page</p>").arg(i);
    return page + QStringLiteral("<p>") + tail + QStringLiteral("</p></body></html>");
}

// A bounded HTTP server on 127.0.0.1: every request is answered with `body`
// and a cookie, and the request heads are kept.
class CLoopbackServer : public QObject
{
public:
    // Listens from construction on, so Url() can be called at once. The body is copied and sent
    // unchanged in each answer.
    explicit CLoopbackServer(const QByteArray& body) : m_body(body)
    {
        // No port is given, so the system picks a free one and test runs side by side do not
        // collide; Url() reads the number back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The socket is the context object as well as the sender, so the handler goes away
                // together with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request head may arrive in several parts. They are gathered for each
                    // socket until the blank line that ends the head is there.
                    m_pending[socket] += socket->readAll();
                    // After ten answered requests the server keeps silent, so a client that
                    // repeats itself without end cannot keep it busy.
                    if (!m_pending[socket].contains("\r\n\r\n") || heads.size() >= 10)
                        return;
                    // take() also removes the gathered bytes, so whatever follows on this socket
                    // would start a new head.
                    heads << m_pending.take(socket);
                    // The length is computed from the body, so the client knows when the picture
                    // is complete. The cookie is there to be refused: networkPictures() checks
                    // that the next request does not bring it back.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                  "Set-Cookie: seen=1; Path=/\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // Closes after the bytes just written have gone out, in keeping with the
                    // "Connection: close" header.
                    socket->disconnectFromHost();
                });
                // deleteLater() and not delete, because the socket is still emitting its signal at
                // this point.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The address of `path` on this server; `path` has no leading slash, since one is added here.
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    // One entry for each answered request, oldest first. Its size is how a test counts the
    // requests that really reached the server.
    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    QByteArray m_body;
    // Bytes of heads not yet complete, by connection, so that parts of two simultaneous requests
    // do not mix.
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// A plain blue picture of the given size, encoded as a PNG in memory; the tests look at its size
// only.
QByteArray PngBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before save(), which writes through it into `bytes`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. The tests that open a window build a TestEnv first and set the g_b...
// settings after it and before the window is made, because the window takes some of them over when
// it is constructed, as fitToScreen() shows.
class TestViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hintsAndBack();
    void statisticsChoice();
    void emojiIsDrawn();
    void inPageAnchorsDoNothing_data();
    void inPageAnchorsDoNothing();
    void externalLinks_data();
    void externalLinks();
    void toolsMenu();
    void copyAndHelp();
    void scrollKeys_data();
    void scrollKeys();
    void fitToScreen();
    void findImageResource_data();
    void findImageResource();
    void everyBuiltInPictureDecodes_data();
    void everyBuiltInPictureDecodes();
    void pictureAnswers_data();
    void pictureAnswers();
    void networkNames_data();
    void networkNames();
    void networkPictures();
    void blockedPicturesShowPlaceholders();
    void neverLoadsLocalFiles();
    void bigPageLaidOutUnderWaitCursor();
    void newHeightKeepsTheLayout();
    void pageBeforeItsWindowWaitsForItsWidth();
    void picturesInTheFlowHaveNoFrame_data();
    void picturesInTheFlowHaveNoFrame();
    void piecesGiveTheWholePage_data();
    void piecesGiveTheWholePage();
    void restComesInTheBackground();
};

void TestViewer::initTestCase()
{
    // The loopback server must be reached directly whatever the machine's
    // proxy settings say.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

// Follows a link whose target the owner of the window answers with a new page: click, m_onAnchor,
// new statistics, shown in the same window. The cache count in the text tells the two pages apart.
void TestViewer::statisticsChoice()
{
    TestEnv env;
    CWayfoldDoc doc;
    // The first cache carries the symbol of a found one and the second does not, so the count is 2
    // for all caches and 1 for the found ones.
    OpenGpx(doc, GpxFile(Wpt("48", "11", "GC1", "Geocache Found",
                             "<groundspeak:difficulty>2</groundspeak:difficulty>") +
                         Wpt("48", "12", "GC2", "Geocache",
                             "<groundspeak:difficulty>3</groundspeak:difficulty>")));
    // Read once and captured by reference below, so it has to outlive the window, as `doc` has to.
    const CUserFinds finds = ReadUserFinds(doc);
    CPageViewDlg dlg(CacheStatsHtml(ComputeCacheStats(doc, finds, false)));
    int asked = 0;
    // Answers the two statistics anchors with a freshly computed page and counts each call, also
    // for an anchor it does not know.
    dlg.m_onAnchor = [&](const QString& anchor) {
        ++asked;
        if (anchor != kStatsAllAnchor && anchor != kStatsFoundAnchor)
            return QString();
        // The last argument is true for the found caches alone, false for all of them; the
        // comparison turns the anchor straight into that choice.
        return CacheStatsHtml(ComputeCacheStats(doc, finds, anchor == kStatsFoundAnchor));
    };
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    QVERIFY(Shown(dlg).contains(QStringLiteral("Caches: 2")));
    ClickLink(view, QStringLiteral("Only the caches found"));
    QVERIFY(Shown(dlg).contains(QStringLiteral("Statistics of the caches found")));
    QVERIFY(Shown(dlg).contains(QStringLiteral("Caches: 1")));
    ClickLink(view, QStringLiteral("All caches of the open files"));
    QVERIFY(Shown(dlg).contains(QStringLiteral("Caches: 2")));
    // One call for each of the two clicks: opening the window asks nothing, and no click asks
    // twice.
    QCOMPARE(asked, 2);
}

// Goes back and forth between a page and its hints by link and by key. The title is checked along
// with the text, because it changes with the page: "Hints" on the one, m_strTitle on the other.
void TestViewer::hintsAndBack()
{
    TestEnv env;
    // The hints link stands at the top and the "#back" link at the very bottom, so that clicking
    // the latter means scrolling down first.
    CPageViewDlg dlg(TallPage(QStringLiteral("Main page <a href=\"#hints\">Show hints</a>"),
                              QStringLiteral("<a href=\"#back\">Top again</a>")));
    // The page shown for "#hints". It is set before the window opens, as is the title.
    dlg.m_strHints = QStringLiteral("<p>Hint text <a href=\"#back\">Back to page</a></p>");
    dlg.m_strTitle = QStringLiteral("GC30YCR Aussicht am Kohlberg");
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Main page")));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("GC30YCR Aussicht am Kohlberg"));

    ClickLink(view, QStringLiteral("Show hints"));
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Hint text")));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Hints"));
    ClickLink(view, QStringLiteral("Back to page"));
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Main page")));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("GC30YCR Aussicht am Kohlberg"));

    // On the hints page Backspace and Alt+Left go back as the link does; on
    // the page itself they do nothing of the kind (Alt+Left is no page step
    // there either).
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Backspace), QKeyCombination(Qt::AltModifier, Qt::Key_Left)}) {
        // Each round starts from the hints page again, because the key of the round before has led
        // back to the main page.
        ClickLink(view, QStringLiteral("Show hints"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Hints"));
        QTest::keyClick(view, key.key(), key.keyboardModifiers());
        QVERIFY(Shown(dlg).startsWith(QStringLiteral("Main page")));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("GC30YCR Aussicht am Kohlberg"));
    }
    // Now on the main page, where the key must leave the page as it is.
    QTest::keyClick(view, Qt::Key_Backspace);
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Main page")));

    // "#back" on the main page reloads it from the top.
    ClickLink(view, QStringLiteral("Top again"));
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Main page")));
    // ClickLink() had scrolled to the end to reach the link, so a bar at 0 can come only from the
    // reload.
    QCOMPARE(view->verticalScrollBar()->value(), 0);

    // Without a hints page (the information page) "#hints" shows nothing.
    CPageViewDlg info(QStringLiteral("<p>Info <a href=\"#hints\">odd link</a></p>"));
    Open(info);
    ClickLink(info.HtmlControl(), QStringLiteral("odd link"));
    // Following the link empties the page, since m_strHints was never set for this window.
    QCOMPARE(Shown(info), QString());
    // None of the in-page links of either window was handed to the outside as an address.
    QCOMPARE(env.ui.openedUrls, QList<QUrl>());
}

void TestViewer::emojiIsDrawn()
{
    // An emoji in a title or a log comes from a font that has it (the
    // package brings one), never as the missing glyph's box. A compass:
    // the plain fonts have a few faces, not this.
    TestEnv env;
    // This character lies beyond the 16-bit range, so it takes two QChar units and emoji.size() is
    // 2. The positions and lengths below count those units, too.
    const QString emoji = QString::fromUcs4(U"\U0001F9ED");
    CPageViewDlg dlg(QStringLiteral("<p>Found it ") + emoji + QStringLiteral(" thanks</p>"));
    Open(dlg);
    const QTextDocument* document = dlg.HtmlControl()->document();
    int glyphs = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(emoji);
        // Blocks without the character, or without a layout, have nothing to check.
        if (at < 0 || !block.layout())
            continue;
        // Asks the finished layout for the glyphs chosen for just these characters, after any
        // change to another font, instead of asking a font what it could draw.
        for (const QGlyphRun& run : block.layout()->glyphRuns(int(at), int(emoji.size()))) {
            for (const quint32 glyph : run.glyphIndexes()) {
                // Glyph 0 is the one a font draws for a character it lacks. On failure the message
                // names the font that was picked.
                QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName()));
                ++glyphs;
            }
        }
    }
    // Without this the test would pass if the loops had found no glyph to check.
    QVERIFY(glyphs > 0);
}

// Targets that look like the two the viewer acts on but are not equal to them. The comparison is
// exact, so "#HINTS" and "#Back" count as strangers.
void TestViewer::inPageAnchorsDoNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("hints in capitals") << "#HINTS";
    QTest::newRow("back in mixed case") << "#Back";
    QTest::newRow("a bare hash") << "#";
    QTest::newRow("another anchor") << "#logs";
}

// Clicks such a link at the bottom of a tall page and checks that the page, its scroll position
// and the outside world are left alone.
void TestViewer::inPageAnchorsDoNothing()
{
    QFETCH(QString, target);
    TestEnv env;
    // Allowed here, so that an empty list of opened addresses shows the anchors are kept from the
    // outside by their kind and not by the setting.
    g_bExternalLinks = true;
    // The anchor "logs" is at the top and the link at the bottom, so a jump to the anchor would
    // bring the scroll bar back to 0.
    CPageViewDlg dlg(TallPage(QStringLiteral("<a name=\"logs\"></a>Start"),
                              QStringLiteral("<a href=\"%1\">the link</a>").arg(target)));
    dlg.m_strHints = QStringLiteral("<p>Hints</p>");
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    ClickLink(view, QStringLiteral("the link"));
    const int position = view->verticalScrollBar()->value();
    QVERIFY(position > 0); // still at the link: nothing reloaded or scrolled
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Start")));
    QCOMPARE(env.ui.openedUrls, QList<QUrl>());
}

// Columns are the link as written, whether external links are allowed, and the address expected to
// be opened, empty when none may be. Rows that are refused for their scheme have the setting on,
// so that the setting cannot be the reason.
void TestViewer::externalLinks_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("opened");
    QTest::newRow("web, allowed") << "http://example.com/cache?id=1" << true
                                  << "http://example.com/cache?id=1";
    QTest::newRow("secure web, allowed")
        << "https://example.com/" << true << "https://example.com/";
    QTest::newRow("mail, allowed")
        << "mailto:owner@example.com" << true << "mailto:owner@example.com";
    // The scheme comes out in small letters, and it is recognised whatever its case.
    QTest::newRow("scheme in capitals") << "HTTP://example.com/" << true << "http://example.com/";
    // A blank in the link is percent-encoded on the way out, so the address opened has
    // "a%20b.html".
    QTest::newRow("a space in the address")
        << "http://example.com/a b.html" << true << "http://example.com/a%20b.html";
    QTest::newRow("web, not allowed") << "http://example.com/" << false << "";
    QTest::newRow("mail, not allowed") << "mailto:owner@example.com" << false << "";
    // Only an ordinary message's fields go along; some mail programs attach
    // the file an "attach" field names.
    QTest::newRow("mail with an attachment")
        << "mailto:x@example.com?attach=/etc/passwd" << true << "mailto:x@example.com";
    // Field names are compared without regard to case but passed on as written, so "Subject" and
    // "CC" stay. The two attachment fields and the fragment go. "%26" in the body stays encoded;
    // decoded, it would be an "&" and cut the body in two.
    QTest::newRow("mail fields kept, others dropped")
        << "mailto:x@example.com?Subject=Hi%20there&attachment=%2Fetc%2Fpasswd&body=a%26b"
           "&CC=y@example.com&x-attach=1&bcc=z@example.com#frag"
        << true
        << "mailto:x@example.com?Subject=Hi%20there&body=a%26b&CC=y@example.com&bcc=z@example.com";
    // The filtering of fields is for mail links; the same field name in a web address is part of
    // that address.
    QTest::newRow("web query untouched")
        << "http://example.com/?attach=1" << true << "http://example.com/?attach=1";
    // From here on nothing may be opened: names without a scheme, paths, and schemes other than
    // web and mail.
    QTest::newRow("relative name") << "details.html" << true << "";
    QTest::newRow("absolute path") << "/etc/passwd" << true << "";
    QTest::newRow("file URL") << "file:///etc/passwd" << true << "";
    QTest::newRow("script") << "javascript:alert(1)" << true << "";
    QTest::newRow("other scheme") << "ftp://example.com/x" << true << "";
    QTest::newRow("shell-like") << "calc.exe" << true << "";
}

void TestViewer::externalLinks()
{
    QFETCH(QString, href);
    QFETCH(bool, allowed);
    QFETCH(QString, opened);
    TestEnv env;
    // Set before the window exists, in the same way for allowed and refused rows.
    g_bExternalLinks = allowed;
    CPageViewDlg dlg(QStringLiteral("<p>Before <a href=\"%1\">the link</a></p>").arg(href));
    Open(dlg);
    ClickLink(dlg.HtmlControl(), QStringLiteral("the link"));
    // An empty `opened` stands for no call at all, not for a call with an empty address.
    const QList<QUrl> expected = opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)};
    QCOMPARE(env.ui.openedUrls, expected);
    // Whether or not an address was opened, the window keeps the page it had.
    QVERIFY(Shown(dlg).startsWith(QStringLiteral("Before")));
}

// Checks the menu in three ways: its shortcuts, its entries in order, and that triggering an entry
// sends its own signal and no other.
void TestViewer::toolsMenu()
{
    TestEnv env;
    CPageViewDlg dlg(QStringLiteral("<p>Page</p>"));
    // Each command comes out as its own signal, in the order chosen.
    QStringList heard;
    // Pairs each action's object name with the signal it must cause, through pointers to members.
    // The trailing underscore in signals_ is needed because Qt defines `signals` as a macro.
    const struct
    {
        const char* name;
        void (CPageViewDlg::*signal)();
    } signals_[] = {{"export", &CPageViewDlg::exportRequested},
                    {"information", &CPageViewDlg::informationRequested},
                    {"settings", &CPageViewDlg::settingsRequested},
                    {"about", &CPageViewDlg::aboutRequested},
                    {"exit", &CPageViewDlg::exitRequested}};
    // One connection for each row. The name is captured by value as its own string; whether the
    // window is still visible is asked when the signal arrives, which is how the order of closing
    // and exiting is seen.
    for (const auto& s : signals_)
        connect(&dlg, s.signal, &dlg, [&heard, &dlg, name = QString::fromLatin1(s.name)] {
            heard << name + (dlg.isVisible() ? "" : " (closed)");
        });
    Open(dlg);
    QMenu* menu = dlg.ToolsMenu();
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("&Tools"));
    // The standard copy key of the platform, so the test does not name a key combination of its
    // own.
    QCOMPARE(NamedAction(*menu, "copy")->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(NamedAction(*menu, "settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Each entry becomes one string of text and object name, a separator becomes "-", so order,
    // wording and names are compared in one step.
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + QLatin1Char(' ') + action->objectName());
    QCOMPARE(items,
             (QStringList{"Copy copy", "-", "Export... export", "Information... information",
                          "Settings... settings", "-", "About Wayfold... about", "Exit exit"}));

    // Triggered in an order other than the menu's, so that `heard` proves which signal belongs to
    // which action and not merely that five signals came.
    for (const char* name : {"about", "settings", "information", "export"})
        NamedAction(*menu, name)->trigger();
    // The first four commands leave the viewer open.
    QVERIFY(dlg.isVisible());
    // Exit closes the viewer before the main window hears of it.
    NamedAction(*menu, "exit")->trigger();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(heard, (QStringList{"about", "settings", "information", "export", "exit (closed)"}));
}

void TestViewer::copyAndHelp()
{
    TestEnv env;
    CPageViewDlg dlg(QStringLiteral("<p>Copy me please</p>"));
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    // A known text goes in first, so the result below can only come from the copy command.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The cursor from find() has the match selected, so setting it on the view makes the selection
    // a user would make with the mouse.
    QTextCursor selection = view->document()->find(QStringLiteral("me please"));
    view->setTextCursor(selection);
    NamedAction(*dlg.ToolsMenu(), "copy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("me please"));

    QTest::keyClick(view, Qt::Key_F1);
    // One request, with the help page and the topic in it. Exact equality also rules out a second
    // request for the same key press.
    QCOMPARE(env.ui.helpRequests, QStringList{"file:wayfold.htm#cachedetails"});
}

// `direction` is 1, -1 or 0, where 0 means the key must move nothing. The keypad digits 2, 4, 6
// and 8 act as arrows; the same digit from the main row does not, and only the keypad modifier
// tells them apart.
void TestViewer::scrollKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("direction");
    QTest::newRow("down") << int(Qt::Key_Down) << false << int(Qt::Vertical) << 1;
    QTest::newRow("up") << int(Qt::Key_Up) << false << int(Qt::Vertical) << -1;
    QTest::newRow("right") << int(Qt::Key_Right) << false << int(Qt::Horizontal) << 1;
    QTest::newRow("left") << int(Qt::Key_Left) << false << int(Qt::Horizontal) << -1;
    QTest::newRow("keypad 2") << int(Qt::Key_2) << true << int(Qt::Vertical) << 1;
    QTest::newRow("keypad 8") << int(Qt::Key_8) << true << int(Qt::Vertical) << -1;
    QTest::newRow("keypad 6") << int(Qt::Key_6) << true << int(Qt::Horizontal) << 1;
    QTest::newRow("keypad 4") << int(Qt::Key_4) << true << int(Qt::Horizontal) << -1;
    QTest::newRow("digit 2 off the keypad") << int(Qt::Key_2) << false << int(Qt::Vertical) << 0;
    QTest::newRow("a letter") << int(Qt::Key_A) << false << int(Qt::Vertical) << 0;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << true << int(Qt::Vertical) << 0;
}

// Puts both bars in the middle, presses one key and compares both bars with where they should be.
void TestViewer::scrollKeys()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(int, orientation);
    QFETCH(int, direction);
    TestEnv env;
    g_bFitToScreen = false; // wider than the window, so both bars scroll
    QString page = TallPage(QStringLiteral("Top"));
    // One long word in a preformatted line cannot wrap, so it makes the page much wider than the
    // window and gives the horizontal bar a range to move in.
    page.replace(QStringLiteral("<p>line 3 of a long page</p>"),
                 QStringLiteral("<pre>") + QString(300, u'w') + QStringLiteral("</pre>"));
    CPageViewDlg dlg(page);
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    QScrollBar* bar =
        orientation == Qt::Vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
    // Ensures that half the range is more than one page. With a page step of 200 and a maximum of
    // 1000 the start is 500, and 300 and 700 both lie within the range; a shorter range would cut
    // the step off at an end and spoil the comparison.
    QVERIFY(bar->maximum() > 2 * bar->pageStep());
    const int start = bar->maximum() / 2;
    bar->setValue(start);
    // The bar across the tested one, watched so that a key for one direction does not move the
    // page in the other too.
    QScrollBar* other =
        orientation == Qt::Vertical ? view->horizontalScrollBar() : view->verticalScrollBar();
    const int otherStart = other->value();

    QTest::keyClick(view, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    // Exactly one page: no line step of the control's own on top of it,
    // which would leave a band at each page boundary unseen.
    QCOMPARE(bar->value(), start + direction * bar->pageStep());
    QCOMPARE(other->value(), otherStart);
}

// Checks the two ways of wrapping, to the window's width or to a fixed wide page, and that a
// window keeps the way it was made with.
void TestViewer::fitToScreen()
{
    TestEnv env;
    const QString page = QStringLiteral("<p>") + QString(40, u'x') + QStringLiteral(" words ") +
                         QStringLiteral("that wrap in a narrow window but not at the width of "
                                        "a desktop page, which is wider</p>");
    // Set before the window is made; the same holds for the second value and the window `wide`
    // below.
    g_bFitToScreen = true;
    CPageViewDlg fitting(page);
    Open(fitting);
    QCOMPARE(fitting.HtmlControl()->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(fitting.HtmlControl()->horizontalScrollBar()->maximum(), 0);

    // Changing the setting while a window is open takes effect at the next one.
    g_bFitToScreen = false;
    // A new page in the open window does not pick up the changed setting.
    fitting.ShowPage(page);
    QCOMPARE(fitting.HtmlControl()->lineWrapMode(), QTextEdit::WidgetWidth);

    CPageViewDlg wide(page);
    Open(wide);
    QCOMPARE(wide.HtmlControl()->lineWrapMode(), QTextEdit::FixedPixelWidth);
    // In a window this narrow the page keeps kUnshrunkWidth, so it is wider than the view and the
    // horizontal bar gets a range, which is checked next.
    QCOMPARE(wide.HtmlControl()->lineWrapColumnOrWidth(), CHtmlView::kUnshrunkWidth);
    QVERIFY(wide.HtmlControl()->horizontalScrollBar()->maximum() > 0);
}

// Names with the number each must give. The numbers are what the pictures are loaded by, and 0
// means there is no such picture, so 0 cannot be a picture's own number.
void TestViewer::findImageResource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("first cache icon") << "normalbig" << 193;
    QTest::newRow("cito") << "citobig" << 227;
    QTest::newRow("earth, the last number") << "earthbig" << 239;
    QTest::newRow("camera") << "icamera" << 201;
    QTest::newRow("cone") << "itrcone" << 234;
    QTest::newRow("smiley") << "ismile" << 206;
    QTest::newRow("frown") << "ismilefrown" << 228;
    QTest::newRow("shy") << "ismileshy" << 226;
    QTest::newRow("cache box") << "cache" << 229;
    QTest::newRow("open box") << "cacheopen" << 230;
    QTest::newRow("wherigo, the first new number") << "wherigobig" << 240;
    QTest::newRow("parking") << "wptparking" << 247;
    QTest::newRow("reviewer, the last number") << "ireviewer" << 260;
    // From here on the names come close to real ones or are no names at all: another case, a
    // shortened name and a trailing blank must each fail, because the match is exact.
    QTest::newRow("letter case counts") << "NormalBig" << 0;
    QTest::newRow("a prefix is not the name") << "ismil" << 0;
    QTest::newRow("trailing space") << "ismile " << 0;
    QTest::newRow("empty") << "" << 0;
    // The name the viewer puts in place of a blocked network address, as networkNames() shows. It
    // must belong to no picture, or every blocked picture would show that one.
    QTest::newRow("dummy") << "dummy" << 0;
    QTest::newRow("web address") << "http://example.com/normalbig" << 0;
}

void TestViewer::findImageResource()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(FindImageResource(name), number);
}

// Checks the size of each listed picture, so a wrong or swapped one is noticed and not just a
// broken one. Cache types are 32 pixels square, most log pictures 15 and waypoint pictures 16; the
// camera, 16 by 14, is the exception that is not square.
void TestViewer::everyBuiltInPictureDecodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("normalbig") << "normalbig" << QSize(32, 32);
    QTest::newRow("multibig") << "multibig" << QSize(32, 32);
    QTest::newRow("virtual") << "virtual" << QSize(32, 32);
    QTest::newRow("letterbox") << "letterbox" << QSize(32, 32);
    QTest::newRow("eventbig") << "eventbig" << QSize(32, 32);
    QTest::newRow("unknownbig") << "unknownbig" << QSize(32, 32);
    QTest::newRow("webcambig") << "webcambig" << QSize(32, 32);
    QTest::newRow("locationlessbig") << "locationlessbig" << QSize(32, 32);
    QTest::newRow("citobig") << "citobig" << QSize(32, 32);
    QTest::newRow("earthbig") << "earthbig" << QSize(32, 32);
    QTest::newRow("icamera") << "icamera" << QSize(16, 14);
    QTest::newRow("ihappy") << "ihappy" << QSize(15, 15);
    QTest::newRow("inote") << "inote" << QSize(15, 15);
    QTest::newRow("iremove") << "iremove" << QSize(15, 15);
    QTest::newRow("itrcone") << "itrcone" << QSize(16, 16);
    QTest::newRow("ismile") << "ismile" << QSize(15, 15);
    QTest::newRow("ismileeightball") << "ismileeightball" << QSize(15, 15);
    QTest::newRow("ismileangry") << "ismileangry" << QSize(15, 15);
    QTest::newRow("ismileapprove") << "ismileapprove" << QSize(15, 15);
    QTest::newRow("ismilebig") << "ismilebig" << QSize(15, 15);
    QTest::newRow("ismileblackeye") << "ismileblackeye" << QSize(15, 15);
    QTest::newRow("ismileblush") << "ismileblush" << QSize(15, 15);
    QTest::newRow("ismileclown") << "ismileclown" << QSize(15, 15);
    QTest::newRow("ismilecool") << "ismilecool" << QSize(15, 15);
    QTest::newRow("ismiledead") << "ismiledead" << QSize(15, 15);
    QTest::newRow("ismiledisapprove") << "ismiledisapprove" << QSize(15, 15);
    QTest::newRow("ismileevil") << "ismileevil" << QSize(15, 15);
    QTest::newRow("ismilekisses") << "ismilekisses" << QSize(15, 15);
    QTest::newRow("ismilequestion") << "ismilequestion" << QSize(15, 15);
    QTest::newRow("ismilesad") << "ismilesad" << QSize(15, 15);
    QTest::newRow("ismileshocked") << "ismileshocked" << QSize(15, 15);
    QTest::newRow("ismilesleepy") << "ismilesleepy" << QSize(15, 15);
    QTest::newRow("ismiletongue") << "ismiletongue" << QSize(15, 15);
    QTest::newRow("ismilewink") << "ismilewink" << QSize(15, 15);
    QTest::newRow("ismileshy") << "ismileshy" << QSize(15, 15);
    QTest::newRow("ismilefrown") << "ismilefrown" << QSize(15, 15);
    QTest::newRow("cache") << "cache" << QSize(16, 16);
    QTest::newRow("cacheopen") << "cacheopen" << QSize(16, 16);
    // Groups that share a size are added in loops, the picture's name serving as the row's name.
    for (const char* name :
         {"wherigobig", "megabig", "gigabig", "labbig", "specialeventbig", "hqbig", "apebig"})
        QTest::newRow(name) << name << QSize(32, 32);
    for (const char* name :
         {"ipublish", "ienable", "idisable", "ineedsmaint", "imaint", "icoords", "ireviewer"})
        QTest::newRow(name) << name << QSize(15, 15);
    for (const char* name : {"wptparking", "wptvirtual", "wptphysical", "wptfinal", "wptreference",
                             "wpttrailhead", "wptplain"})
        QTest::newRow(name) << name << QSize(16, 16);
}

void TestViewer::everyBuiltInPictureDecodes()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const int number = FindImageResource(name);
    // Checked before loading, so an unknown name is reported as such and not as a picture that
    // would not decode.
    QVERIFY(number != 0);
    CDecodedImage image;
    QVERIFY(image.LoadFromResource(nullptr, quint32(number)));
    QCOMPARE(QSize(image.GetWidth(), image.GetHeight()), size);
}

// `height` comes before `width` in these rows. `result` is the hook's answer, and with 0 the two
// sizes are not looked at.
void TestViewer::pictureAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::newRow("icamera, wider than high") << "icamera" << 1 << 14 << 16;
    QTest::newRow("smiley on grey") << "ismilewink" << 1 << 15 << 15;
    QTest::newRow("cache, a bitmap file") << "cache" << 1 << 16 << 16;
    QTest::newRow("cache type icon") << "letterbox" << 1 << 32 << 32;
    // Differs from a built-in name by one capital letter and so is unknown.
    QTest::newRow("unknown name") << "Ismile" << 0 << 0 << 0;
    QTest::newRow("log type text passed on") << "Found it" << 0 << 0 << 0;
}

// Follows one picture from the request through the bitmap the control keeps to the image the
// document shows, then once more for a page shown again.
void TestViewer::pictureAnswers()
{
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(int, height);
    QFETCH(int, width);
    TestEnv env;
    CRecordingViewer dlg(QStringLiteral("<p>A picture: <img src=\"%1\"> and text</p>").arg(name));
    Open(dlg);
    // Exactly one request, although the layout was asked for more than once while the window
    // opened.
    QCOMPARE(dlg.requests.size(), 1);
    QCOMPARE(dlg.requests[0].strName, name);
    QCOMPARE(dlg.requests[0].nResult, result);
    CHtmlView* view = dlg.HtmlControl();
    // A name without a picture leaves one failed cookie and no shown image. The test ends here,
    // since the first entry read below would not exist.
    if (result == 0) {
        QCOMPARE(view->ShownImages().size(), 0);
        QCOMPARE(view->FailedCookies().size(), 1);
        return;
    }
    QCOMPARE(view->FailedCookies().size(), 0);
    QCOMPARE(view->ShownImages().size(), 1);
    // A copy, because the list is filled anew when the page is shown again at the end and the old
    // cookie is still needed then.
    const CInlineImageInfo info = view->ShownImages()[0];
    QCOMPARE(info.nHeight, height);
    QCOMPARE(info.nWidth, width);
    QCOMPARE(info.bOwnBitmap, false);
    // The kept bitmap is a square with the longer side as its edge: the camera, 16 wide and 14
    // high, gets 16 by 16.
    const int side = qMax(height, width);
    QCOMPARE(info.bitmap.size(), QSize(side, side));
    // The background became white, and so did everything beside the picture.
    QCOMPARE(info.bitmap.pixel(0, 0), 0xffffffffu);
    // The rows below the picture; for the camera these are 14 and 15. For a picture that is
    // already square the loop does not run.
    for (int y = height; y < side; ++y)
        for (int x = 0; x < side; ++x)
            QCOMPARE(info.bitmap.pixel(x, y), 0xffffffffu);
    // The grey behind the smiley must be gone from the whole bitmap. For any other picture the
    // second half of the condition is true, so grey pixels are allowed there.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            QVERIFY(info.bitmap.pixel(x, y) != 0xffc0c0c0u || name != "ismilewink");
    // The page shows the picture at its own size.
    const QImage shown =
        view->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    // The document gets the picture without the white margin that makes the kept bitmap square.
    QCOMPARE(shown.size(), QSize(width, height));

    // Showing the page again asks and decodes again.
    dlg.ShowPage(dlg.m_strPage);
    view->document()->documentLayout()->documentSize();
    QCOMPARE(dlg.requests.size(), 2);
    QCOMPARE(view->ShownImages().size(), 1);
    QVERIFY(view->ShownImages()[0].nCookie != info.nCookie);
}

// Columns are the source as written, whether network pictures are allowed, and the name that must
// be left after the viewer's filter. With them off, network addresses of any scheme become "dummy"
// while other names stay as they are.
void TestViewer::networkNames_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("name");
    QTest::newRow("web") << "http://example.com/a.gif" << false << "dummy";
    QTest::newRow("web in capitals") << "HTTP://example.com/a.gif" << false << "dummy";
    QTest::newRow("secure web") << "https://example.com/a.gif" << false << "dummy";
    QTest::newRow("ftp") << "ftp://example.com/a.gif" << false << "dummy";
    // Without a scheme of its own, such an address would take over the one of the page, so it
    // counts as a network address as well.
    QTest::newRow("scheme-relative") << "//example.com/a.gif" << false << "dummy";
    QTest::newRow("a built-in name") << "ismile" << false << "ismile";
    // The letters "http" at the start are not enough; without the rest of an address this is an
    // ordinary name and passes through.
    QTest::newRow("a name that only starts like one") << "httpfoo.gif" << false << "httpfoo.gif";
    QTest::newRow("web, allowed") << "http://example.com/a.gif" << true
                                  << "http://example.com/a.gif";
}

void TestViewer::networkNames()
{
    QFETCH(QString, src);
    QFETCH(bool, allowed);
    QFETCH(QString, name);
    TestEnv env;
    g_bExternalImages = allowed;
    // Nothing may really be fetched here: the address names no real host.
    CRecordingViewer dlg(
        QStringLiteral("<img src=\"%1\">")
            .arg(src.replace(QStringLiteral("example.com"), QStringLiteral("127.0.0.1:9"))));
    if (!allowed)
        name.replace(QStringLiteral("example.com"), QStringLiteral("127.0.0.1:9"));
    Open(dlg);
    QCOMPARE(dlg.requests.size(), 1);
    // When allowed, the name must reach the picture hook's result exactly as the page has it.
    QCOMPARE(dlg.requests[0].strName, allowed ? src : name);
    // The fetcher is the one way out to the network here: one request when allowed, none for any
    // row where the setting is off.
    QCOMPARE(dlg.HtmlControl()->ImageFetcher()->RequestCount(), allowed ? 1 : 0);
}

// Covers what stands on the page in place of a network picture that is not fetched: its text, its
// size, and what becomes of the size attributes in the markup. The page mixes quoting styles,
// letter case, sizes and titles so that the rewriting has to cope with each.
void TestViewer::blockedPicturesShowPlaceholders()
{
    TestEnv env;
    // Nothing may really be fetched here: the addresses name no real host.
    const QString page = QStringLiteral(
        "<p>Before <img src=\"http://127.0.0.1:9/final.jpg\" alt=\"The final &amp; its view\" "
        "width=\"600\" height=\"400\" style=\"border:0\"> middle "
        "<IMG SRC='HTTPS://127.0.0.1:9/b.jpg' height=300 title=''> after <img src=\"ismile\" "
        "width=\"40\"> <img src=\"http://127.0.0.1:9/check.png\" title=\"Check your "
        "solution\"></p>");
    g_bExternalImages = false;
    CPageViewDlg dlg(page);
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    QCOMPARE(view->ImageFetcher()->RequestCount(), 0);
    // Each network picture is a small frame with its alt text, or with
    // "picture not loaded", laid out at that frame's own size.
    QStringList names;
    // The width and height as the document's format has them, which is 0 by 0 when the markup
    // gives none.
    QList<QSizeF> laidOut;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // A picture is a fragment of its own whose character format is an image format, so going
        // through the fragments finds each picture in page order.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            names << image.name();
            laidOut << QSizeF(image.width(), image.height());
        }
    }
    // The document keeps the pictures' own addresses, in order, with the scheme of the second one
    // in small letters although the page writes it in capitals.
    QCOMPARE(names, (QStringList{"http://127.0.0.1:9/final.jpg", "https://127.0.0.1:9/b.jpg",
                                 "ismile", "http://127.0.0.1:9/check.png"}));
    QCOMPARE(laidOut[0], QSizeF(0, 0)); // no size of its own
    QCOMPARE(laidOut[1], QSizeF(0, 0));
    QCOMPARE(laidOut[2].width(), 40.0); // a built-in picture keeps its attributes
    // The expected image is drawn with the same function and font as the view uses, so the
    // comparison does not depend on the machine's fonts. The entity in the alt text must have been
    // decoded to a plain "&" for the two to match.
    const QImage withAlt = PicturePlaceholder("The final & its view", view->font());
    const QImage without = PicturePlaceholder(QString(), view->font());
    QVERIFY(withAlt.width() <= kPlaceholderWidth && withAlt.height() < 40);
    // Guards the comparisons below: if both texts gave the same image, a mix-up between them would
    // not be seen.
    QVERIFY(withAlt != without);
    // The built-in smiley counts too and is at index 2, so the blocked pictures are at 0, 1 and 3.
    QCOMPARE(view->ShownImages().size(), 4);
    QCOMPARE(view->ShownImages()[0].bitmap, withAlt);
    QCOMPARE(view->ShownImages()[1].bitmap, without);
    // Without an alt text, the title names the picture.
    QCOMPARE(view->ShownImages()[3].bitmap,
             PicturePlaceholder("Check your solution", view->font()));
    QVERIFY(view->toPlainText().contains("Before"));
    QVERIFY(view->toPlainText().contains("after"));

    // A long alt text is cut to the frame's width.
    QVERIFY(PicturePlaceholder(QString(400, u'w'), view->font()).width() <= kPlaceholderWidth);
    // A page without network pictures comes back as it is.
    QHash<QString, QString> alts;
    // Sized, but with a built-in name: the text must come back unchanged and no alt text may be
    // noted for it.
    const QString plain = "<p><img src=\"ismile\" width=\"40\"></p>";
    QCOMPARE(WithoutNetworkPictureSizes(plain, alts), plain);
    QVERIFY(alts.isEmpty());
    // A picture kept for offline use keeps the size the page gives it.
    const QString kept = "<img src=\"http://127.0.0.1:9/k.png\" width=\"90\">";
    // Two tags side by side. The predicate accepts "k.png", so the first tag stays whole; the
    // second loses its width and is written back with single blanks, though the input built here
    // has two after "img".
    QCOMPARE(WithoutNetworkPictureSizes(
                 kept + kept.left(5) + " src=\"http://127.0.0.1:9/n.png\" width=\"90\">", alts,
                 [](const QString& name) { return name.endsWith("k.png"); }),
             kept + "<img src=\"http://127.0.0.1:9/n.png\">");
}

// Runs the same page twice, with network pictures off and then on, and counts what arrives at a
// real server on this machine.
void TestViewer::networkPictures()
{
    TestEnv env;
    CLoopbackServer server(PngBytes(QSize(40, 30)));
    const QString first = server.Url("first.png");
    const QString second = server.Url("second.png");
    // QString(first) makes a copy, because replace() changes the string it is called on and
    // `first` is needed as it is.
    const QString secure =
        QString(first).replace(QStringLiteral("http:"), QStringLiteral("https:"));
    const QString page =
        QStringLiteral("<p><img src=\"%1\"> <img src=\"%2\"> <img src=\"%3\"> "
                       "<img src=\"%4\"></p>")
            .arg(first, secure, QString(second).replace(QStringLiteral("http:"), QString()),
                 QStringLiteral("ftp://127.0.0.1/x.png"));

    g_bExternalImages = false;
    {
        // In a block of its own, so this window and its fetcher are gone before the setting
        // changes.
        CPageViewDlg dlg(page);
        Open(dlg);
        // Gives a request that was wrongly started the chance to go out before the count is looked
        // at; the same is done again once the window has gone.
        QCoreApplication::processEvents();
        QCOMPARE(dlg.HtmlControl()->ImageFetcher()->RequestCount(), 0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(server.heads.size(), 0);

    g_bExternalImages = true;
    CPageViewDlg dlg(page);
    Open(dlg);
    CHtmlView* view = dlg.HtmlControl();
    // The web and secure web names are asked for; the scheme-relative and ftp
    // ones never are.
    QCOMPARE(view->ImageFetcher()->RequestCount(), 2);
    // Measured before the picture can have arrived, since no events have been handled since the
    // layout.
    const qreal widthBefore = view->document()->documentLayout()->documentSize().width();
    // Reads the picture the document has for an address now. It is called again and again while
    // waiting, so it must ask afresh each time.
    auto picture = [view](const QString& url) {
        return view->document()->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>();
    };
    // The answer comes in through the event loop, which the waiting macro keeps running. The size
    // 40 by 30 shows that the server's picture is in place.
    QTRY_COMPARE_WITH_TIMEOUT(picture(first).size(), QSize(40, 30), 20000);
    // The page is laid out again around the picture.
    QTRY_VERIFY(view->document()->documentLayout()->documentSize().width() > widthBefore ||
                view->document()->documentLayout()->documentSize().height() >= 30);
    // Two pictures were asked for but one request is counted: the secure one goes to the same
    // port, which speaks plain HTTP, and so brings no readable request head.
    QCOMPARE(server.heads.size(), 1);
    QVERIFY(server.heads[0].startsWith("GET /first.png HTTP/1.1"));

    // A second page of the same window sends no cookie from the first answer.
    dlg.m_strHints = QStringLiteral("<img src=\"%1\">").arg(second);
    // Shown in the same window, so the same fetcher that got the cookie with the first answer
    // sends this request.
    dlg.ShowPage(dlg.m_strHints);
    view->document()->documentLayout()->documentSize();
    QTRY_COMPARE_WITH_TIMEOUT(server.heads.size(), 2, 20000);
    QVERIFY(server.heads[1].startsWith("GET /second.png HTTP/1.1"));
    // The head is put in small letters and the name looked for at the start of a line, so the
    // header is found in any spelling and not mistaken for part of another one.
    QVERIFY(!server.heads[1].toLower().contains("\ncookie:"));
}

// Offers the page real files and resources under several spellings, each of which Qt could load if
// asked plainly, and checks that none shows up.
void TestViewer::neverLoadsLocalFiles()
{
    TestEnv env;
    // Network pictures are allowed, so the setting for them cannot be what keeps the local ones
    // out.
    g_bExternalImages = true;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage red(20, 20, QImage::Format_RGB32);
    // A picture that would be recognised at once by its size of 20 by 20 if it were loaded.
    red.fill(Qt::red);
    QVERIFY(red.save(dir.filePath(QStringLiteral("red.png"))));
    QFile css(dir.filePath(QStringLiteral("style.css")));
    QVERIFY(css.open(QIODevice::WriteOnly));
    // Turns paragraph text red, which makes a style sheet that was loaded visible in the text's
    // format.
    css.write("p { color: #ff0000; }");
    css.close();
    const QString previous = QDir::currentPath();
    // Makes the relative names "red.png" and "style.css" point at the files just written;
    // otherwise they would fail for want of a file. It must last until the page is laid out.
    QDir::setCurrent(dir.path());

    const QString absolute = dir.filePath(QStringLiteral("red.png"));
    // An absolute path, the same as a file address, a relative name, and a resource of the program
    // in both its spellings.
    const QStringList names = {absolute, QUrl::fromLocalFile(absolute).toString(),
                               QStringLiteral("red.png"), QStringLiteral(":/image/193"),
                               QStringLiteral("qrc:/image/193")};
    QString page =
        QStringLiteral(
            "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"></head><body>")
            .arg(QUrl::fromLocalFile(css.fileName()).toString());
    for (const QString& name : names)
        page += QStringLiteral("<p>Text <img src=\"%1\"></p>").arg(name);
    page += QStringLiteral("</body></html>");
    CPageViewDlg dlg(page);
    Open(dlg);
    // Put back as soon as the page is loaded, since the current directory belongs to the whole
    // process and later tests share it.
    QDir::setCurrent(previous);

    QTextDocument* document = dlg.HtmlControl()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Checked for each run of text, before pictures are sorted out, because either style
            // sheet would colour the text.
            QVERIFY(format.foreground().color() != QColor(Qt::red));
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
            // A name beginning with a colon may not be found under that spelling. It is then
            // looked up as an address: ":/image/193" becomes "qrc:/image/193".
            if (!resource.isValid() && name.startsWith(QLatin1Char(':')))
                resource = document->resource(QTextDocument::ImageResource,
                                              QUrl(QStringLiteral("qrc") + name));
            // Each refused picture is answered with an image of one pixel. The red one would be 20
            // by 20, and an image not found at all would have no size.
            QCOMPARE(resource.value<QImage>().size(), QSize(1, 1));
        }
    }
    // None of the five counts as a picture the viewer has shown.
    QCOMPARE(dlg.HtmlControl()->ShownImages().size(), 0);
}

// Checks that opening the window has already done the whole layout: the wait cursor was shown and
// taken away again, and going to the end afterwards causes no further work.
void TestViewer::bigPageLaidOutUnderWaitCursor()
{
    // Left to lay out on demand, a page with many pictures costs a quadratic
    // layout at the first jump to its end; the viewer lays it out in full
    // while the wait cursor shows.
    TestEnv env;
    QString page = QStringLiteral("<html><body><font face=\"Tahoma\"><table><tr><td>");
    for (int i = 0; i < 1500; ++i)
        page += QStringLiteral("<p><img src=\"ismile\"><b>by finder %1</b><br>\n"
                               "<font size=\"-1\">1 Mar 2005</font><br>\n"
                               "found the cache after a long walk</p></font>\n")
                    .arg(i);
    page += QStringLiteral("</td></tr></table></font></body></html>");
    CPageViewDlg dlg(page);
    // Opened step by step and not with Open(), because that asks for the document's size, which
    // would itself finish the layout and hide a viewer that had not.
    dlg.resize(300, 240);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_VERIFY(!dlg.HtmlControl()->IsImporting());
    QTRY_COMPARE(env.ui.waitCursorDepth, 0);
    // The depth alone would also be 0 if the cursor had never been shown; the count proves that it
    // was.
    QVERIFY(env.ui.waitCursorCount > 0);
    QCoreApplication::processEvents();
    // Handling events may have started another piece of work, so the depth is waited for once more
    // before the spy is set up.
    QTRY_COMPARE(env.ui.waitCursorDepth, 0);

    QAbstractTextDocumentLayout* layout = dlg.HtmlControl()->document()->documentLayout();
    // Made only now, so that it counts changes of the layout caused by the jump to the end and
    // nothing from the opening.
    QSignalSpy laidOut(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    dlg.HtmlControl()->moveCursor(QTextCursor::End);
    layout->documentSize();
    QCoreApplication::processEvents();
    QCOMPARE(laidOut.count(), 0); // nothing was left to lay out
    // The last of the 1500 entries is there in full, so the quiet layout is not that of a page cut
    // short.
    QVERIFY(Shown(dlg).endsWith(QLatin1String("by finder 1499\n1 Mar 2005\nfound the cache after "
                                              "a long walk")));
}

// Watches the layout while the window changes first its height alone, then its width.
void TestViewer::newHeightKeepsTheLayout()
{
    // A page in one table cell is laid out whole whenever anything asks for
    // a new layout; a window made only taller or shorter must not ask.
    TestEnv env;
    g_bFitToScreen = false;
    // Everything in one table cell makes the layout all or nothing, so an unneeded one would be
    // costly and shows in the signal.
    QString page = QStringLiteral("<html><body><table><tr><td>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<p>line %1 of a long description</p>").arg(i);
    page += QStringLiteral("</td></tr></table></body></html>");
    CPageViewDlg dlg(page);
    Open(dlg, QSize(800, 400));
    // The opening layout has to be over, or its signals would be counted as caused by the
    // resizing.
    QTRY_COMPARE(env.ui.waitCursorDepth, 0);
    CHtmlView* view = dlg.HtmlControl();
    QCOMPARE(view->lineWrapMode(), QTextEdit::FixedPixelWidth);

    QSignalSpy relaidOut(view->document()->documentLayout(), &QAbstractTextDocumentLayout::update);
    dlg.resize(800, 300);
    QCoreApplication::processEvents();
    // Proves that the new height has reached the control; otherwise the zero below would mean
    // nothing.
    QVERIFY(view->viewport()->height() < 300);
    QCOMPARE(relaidOut.count(), 0);

    // A new width still gives the page its new wrap width.
    dlg.resize(900, 300);
    QCoreApplication::processEvents();
    // At this width the fixed wrap width is that of the viewport, not kUnshrunkWidth as in the
    // narrow window of fitToScreen().
    QCOMPARE(view->lineWrapColumnOrWidth(), view->viewport()->width());
    QVERIFY(relaidOut.count() > 0);
}

// Records the width of each layout from before the page is handed over, so a layout at a temporary
// width is caught even when a correct one follows it.
void TestViewer::pageBeforeItsWindowWaitsForItsWidth()
{
    // The viewer's window hands the page over while it opens, before the
    // control has its real width; laid out at the made-up one, a page in one
    // table cell is laid out whole at a hundred pixels (minutes for a huge
    // description), then again at the window's width.
    TestEnv env;
    QString page = QStringLiteral("<html><body><table><tr><td>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<p>line %1 of a long description</p>").arg(i);
    page += QStringLiteral("</td></tr></table></body></html>");
    // A plain window with a layout, not the viewer's dialog, so the test itself decides that
    // LoadPage() comes before show().
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new CHtmlView(&window);
    layout->addWidget(view);
    window.resize(500, 300);
    QList<qreal> widths;
    QSizeF last;
    bool laidOutWithoutWaitCursor = false;
    // Connected before LoadPage(), so the first layout is not missed.
    connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            view, [&](const QSizeF& size) {
                // Told again of the size it has is no new layout.
                if (size == last)
                    return;
                last = size;
                widths << size.width();
                // Asked at the moment of the layout: a depth of 0 then means that the user would
                // have waited without the wait cursor.
                if (env.ui.waitCursorDepth == 0)
                    laidOutWithoutWaitCursor = true;
            });
    view->LoadPage(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(env.ui.waitCursorDepth, 0);
    QVERIFY(!widths.isEmpty());
    // One width only: a scroll bar that came and went while the window
    // placed the control would have had the page laid out at both widths.
    for (qreal width : widths) {
        // The window is 500 wide, so 400 allows for margins and a scroll bar and still rules out a
        // narrow width from before the control was placed.
        QVERIFY2(width > 400, qPrintable(QString::number(width)));
        QCOMPARE(width, widths.constFirst());
    }
    QVERIFY(!laidOutWithoutWaitCursor);
    QVERIFY(view->toPlainText().contains(QStringLiteral("line 199")));

    // Once in its window, a new page is laid out at once.
    widths.clear();
    view->LoadPage(QStringLiteral("<p>short</p>"));
    // No events are handled between the two calls, so the wide result shows that this page did not
    // wait for anything.
    QVERIFY(view->document()->documentLayout()->documentSize().width() > 400);
}

namespace {
// The frames Qt made of pictures, anywhere in the page.
int PictureFrames(const QTextFrame* frame)
{
    int count = 0;
    // Qt gives a picture's frame no text of its own, so its first position lies behind its last;
    // that is how it is told from a table. A root with one table that has one picture frame in it
    // gives 1.
    for (const QTextFrame* child : frame->childFrames())
        count += child->firstPosition() > child->lastPosition() ? 1 : PictureFrames(child);
    return count;
}

// The pictures of the page; `withObject` counts those the document keeps
// an object for.
int Pictures(const QTextDocument* doc, bool withObject = false)
{
    int count = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // A format that refers to a document object has an index of 0 or more; without one the
            // index is negative. Pictures side by side with the same format share one fragment and
            // take one character each, so its length is the number of pictures.
            if (format.isImageFormat() && (!withObject || format.objectIndex() >= 0))
                count += it.fragment().length();
        }
    return count;
}
} // namespace

// `framed` is how many pictures may keep a frame; the others on the page must have none.
void TestViewer::picturesInTheFlowHaveNoFrame_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("framed");
    // Ends with a </font> that no tag in it opens, as in the real log list. That stray tag is what
    // the first row depends on.
    const QString logs = QStringLiteral("<p><img src=\"ismile\" width=\"15\" height=\"15\">"
                                        "by finder<br>found it</p></font>\n");
    // The log list as the page has it: the first log's unpaired </font>
    // closes the table, so only the first log's picture is in a cell.
    QTest::newRow("logs after the table")
        << QStringLiteral("<font face=\"Tahoma\"><table><tr><td>") + logs.repeated(5) +
               QStringLiteral("</td></tr></table></font>")
        << 1;
    QTest::newRow("in a cell, after a nested table")
        << QStringLiteral("<table><tr><td><table><tr><td>a</td></tr></table>"
                          "<img src=\"ismile\"></td></tr></table>")
        << 1;
    QTest::newRow("after two tables") << QStringLiteral("<table><tr><td>a</td></tr></table>"
                                                        "<table><tr><td>b</td></tr></table>"
                                                        "<p>x <img src=\"ismile\"> y</p>")
                                      << 0;
    // Two pictures, of which the one with an alignment floats and so keeps its frame.
    QTest::newRow("floating") << QStringLiteral("<p><img src=\"ismile\" align=\"left\">"
                                                "text <img src=\"ismile\"></p>")
                              << 1;
    QTest::newRow("in a link") << QStringLiteral("<p><a href=\"#x\"><img src=\"ismile\"></a></p>")
                               << 0;
}

// Checks the viewer's document against the expected count and against a plain QTextDocument with
// the same markup, so that saving frames cannot hide a lost picture.
void TestViewer::picturesInTheFlowHaveNoFrame()
{
    // Every frame costs each step of Qt's layout down the page, so a picture
    // in the page's own flow gets none; in a table its frame counts towards
    // the column widths, and a floating one needs it to float.
    QFETCH(QString, body);
    QFETCH(int, framed);
    TestEnv env;
    const QString page = QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>");
    CPageViewDlg dlg(page);
    Open(dlg);
    const QTextDocument* doc = dlg.HtmlControl()->document();
    QCOMPARE(PictureFrames(doc->rootFrame()), framed);
    // Nor an object of any other kind, each with a format of its own.
    QCOMPARE(Pictures(doc, true), framed);

    // The same pictures, each asked for and placed, as a plain document has.
    QTextDocument plain;
    plain.setHtml(page);
    QCOMPARE(Pictures(doc), Pictures(&plain));
    // The plain document gives each picture a frame, which confirms that PictureFrames() does see
    // them and that the lower count above is the viewer's doing.
    QCOMPARE(PictureFrames(plain.rootFrame()), Pictures(&plain));
    QVERIFY(Pictures(doc) > 0);

    // The next page is imported into the same document afresh.
    dlg.HtmlControl()->LoadPage(page);
    dlg.HtmlControl()->document()->documentLayout()->documentSize();
    // Counted again after a second import, so whatever removes the frames must work for later
    // pages as well as for the first.
    QCOMPARE(PictureFrames(doc->rootFrame()), framed);
    QCOMPARE(Pictures(doc, true), framed);
}

namespace {
// A format as text, its object (a frame, a table, a picture without a frame)
// described instead of its index, which differs between documents.
QString FormatText(const QTextDocument* doc, QTextFormat format)
{
    QString text;
    QDebug out(&text);
    out.nospace();
    const int object = format.objectIndex();
    // Removed from the properties before they are listed, since the number alone would make equal
    // formats look different.
    format.setObjectIndex(-1);
    const QMap<int, QVariant> properties = format.properties();
    // The map is ordered by key, so equal properties come out in the same order whatever order
    // they were set in.
    for (auto it = properties.begin(); it != properties.end(); ++it)
        out << Qt::hex << it.key() << '=' << it.value() << ' ';
    if (object >= 0) {
        QTextObject* obj = doc->object(object);
        out << "object "
            << (qobject_cast<QTextTable*>(obj)   ? "table "
                : qobject_cast<QTextFrame*>(obj) ? "frame "
                                                 : "inline ")
            << FormatText(doc, obj->format());
    }
    return text;
}

// Every block of the document with the frames and cells it sits in, its
// formats, and its text runs with theirs: one line each, for a readable diff.
QStringList DocumentLines(const QTextDocument* doc)
{
    QStringList lines;
    lines << doc->metaInformation(QTextDocument::DocumentTitle);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString where;
        QTextCursor at(block);
        // Goes from the innermost frame outwards to the root, which has no parent, so a nested
        // table appears with the cells of both tables.
        for (QTextFrame* frame = at.currentFrame(); frame; frame = frame->parentFrame()) {
            if (QTextTable* table = qobject_cast<QTextTable*>(frame)) {
                // The cell that this block's position falls into, also when the block belongs to a
                // table further in.
                const QTextTableCell cell = table->cellAt(block.position());
                where += QStringLiteral("cell %1,%2 of %3x%4 ")
                             .arg(cell.row())
                             .arg(cell.column())
                             .arg(table->rows())
                             .arg(table->columns());
                where += FormatText(doc, cell.format()) + QLatin1Char('|');
            }
            where += FormatText(doc, frame->frameFormat()) + QLatin1String(" / ");
        }
        lines << QStringLiteral("block ") + where + QLatin1Char('|') +
                     FormatText(doc, block.blockFormat()) + QLatin1Char('|') +
                     FormatText(doc, block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            lines << QStringLiteral("  \"") + it.fragment().text() + QStringLiteral("\" ") +
                         FormatText(doc, it.fragment().charFormat());
    }
    return lines;
}

// One log entry for a GPX file. The number serves as the log's id and in the finder's name, so a
// test can look for a particular log on the page. The text may hold markup and bytes of UTF-8: it
// is escaped for the XML and comes out of the reader as it was given.
QByteArray LogXml(int id, const char* type, const QByteArray& text)
{
    return "<groundspeak:log id=\"" + QByteArray::number(id) +
           "\"><groundspeak:date>2005-03-01T12:00:00</groundspeak:date><groundspeak:type>" + type +
           "</groundspeak:type><groundspeak:finder id=\"1\">finder " + QByteArray::number(id) +
           "</groundspeak:finder><groundspeak:text encoded=\"False\">" +
           QString::fromUtf8(text).toHtmlEscaped().toUtf8() +
           "</groundspeak:text></groundspeak:log>\n";
}
} // namespace

// With forty logs, 38 asks for a possible split at nearly each of them, while 30 leaves room for
// the eight special logs having none. A 1 is for text that may stop the splitting from some point
// on, and 0 requires that the page is not split at all.
void TestViewer::piecesGiveTheWholePage_data()
{
    // Cache pages as the program makes them, with `special` as the text of
    // every fifth of their forty logs, and the other logs plain.
    QTest::addColumn<QByteArray>("special");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<int>("minSplits"); // where the page may be split; 0: nowhere
    QTest::newRow("plain logs") << QByteArray("found it") << QByteArray("<p>a walk</p>") << 38;
    QTest::newRow("empty logs") << QByteArray() << QByteArray() << 30;
    QTest::newRow("smileys and markup")
        << QByteArray("[:)] in the [b]rain[/b] [url=http://example.com/]photos[/url] [8D]")
        << QByteArray("<p>x</p>") << 38;
    QTest::newRow("unpaired font")
        << QByteArray("<font color=\"red\">red and on") << QByteArray("<p>x</p>") << 38;
    QTest::newRow("closing font") << QByteArray("plain</font></font>") << QByteArray() << 38;
    QTest::newRow("unclosed bold") << QByteArray("[b]bold from here") << QByteArray() << 38;
    QTest::newRow("unclosed raw bold") << QByteArray("<b>bold from here") << QByteArray() << 38;
    QTest::newRow("unclosed table") << QByteArray("<table><tr><td>in a cell") << QByteArray() << 38;
    QTest::newRow("whole table") << QByteArray("<table border=1><tr><td>a [:)]</td><td>b</td>"
                                               "</tr></table>after")
                                 << QByteArray() << 38;
    // The rows with 30 have paragraphs, links or empty text in the logs, which may cost some of
    // the places for a split.
    QTest::newRow("paragraph markup") << QByteArray("one[p]two[p]") << QByteArray() << 30;
    QTest::newRow("ends with a paragraph") << QByteArray("text<p>") << QByteArray() << 30;
    QTest::newRow("closes its paragraph") << QByteArray("text</p>more") << QByteArray() << 30;
    QTest::newRow("right to left")
        << QByteArray("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d <p dir=\"rtl\">\xd9\x85\xd8\xb1\xd8\xad\xd8"
                      "\xa8\xd8\xa7</p> end")
        << QByteArray("<p dir=\"rtl\">\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d</p>") << 30;
    QTest::newRow("floating picture")
        << QByteArray("<img src=\"ismile\" align=\"right\">text") << QByteArray() << 38;
    // After the first special log with such text the page need not be split again; one place
    // before it is enough.
    QTest::newRow("anchor name") << QByteArray("<a name=\"here\"></a>") << QByteArray() << 1;
    QTest::newRow("a stray angle") << QByteArray("1 < 2 and 3 > 2") << QByteArray() << 1;
    QTest::newRow("a comment") << QByteArray("<!-- </p><p> -->x") << QByteArray() << 38;
    QTest::newRow("quoted angle") << QByteArray("<a href=\"x>y\">link</a>") << QByteArray() << 30;
    QTest::newRow("self-closed") << QByteArray("<b/>not bold<br/>") << QByteArray() << 38;
    QTest::newRow("description table")
        << QByteArray("found") << QByteArray("<table><tr><td>open cell <font size=5>big") << 38;
    QTest::newRow("rich description")
        << QByteArray("found")
        << QByteArray("<h2 style=\"color:red\">Head</h2><!-- a note </td> --><ul><li>one<li>two"
                      "<ol><li>deep</ul><pre>  spaced\n  text</pre><hr><blockquote><span "
                      "style=\"display:block\">block<p>para</span></blockquote><a name=\"top\">"
                      "</a><custom x=1>unknown<table><tbody><tr><td>in a body</table>")
        << 38;
    QTest::newRow("a list in a log's table")
        << QByteArray("<table><tr><td><ul><li>a<li>b<h3>c") << QByteArray() << 38;
    // Here the page must be taken whole, although the logs themselves are plain: the description
    // alone decides it.
    QTest::newRow("styled cell")
        << QByteArray("found")
        << QByteArray("<table><tr><td style=\"display:inline\"><p>x</td></tr></table>") << 0;
    QTest::newRow("a style sheet")
        << QByteArray("found") << QByteArray("<style>p { color: red }</style>") << 0;
    // The special text comes in the logs, yet not even the part before the first of them may be
    // split off.
    QTest::newRow("a second body") << QByteArray("<body bgcolor=\"red\">x") << QByteArray() << 0;
    QTest::newRow("a second body after a stop")
        << QByteArray("<ul><li>x<body bgcolor=\"red\">y") << QByteArray() << 0;
    QTest::newRow("a list outside a cell") << QByteArray("<ul><li>one<li>two") << QByteArray() << 1;
    QTest::newRow("description closes the page font")
        << QByteArray("found") << QByteArray("</font></td></tr></table>out") << 0;
}

// Imports the same page whole and in the smallest pieces and compares the results as documents, by
// their pictures and pixel by pixel on screen.
void TestViewer::piecesGiveTheWholePage()
{
    // A page imported in pieces must be the very document the page imported
    // whole gives: the same blocks, texts, formats, frames and pictures.
    QFETCH(QByteArray, special);
    QFETCH(QByteArray, description);
    TestEnv env;
    // Forty logs of mixed types: those with a number divisible by three are not finds. Logs 2, 7,
    // 12 and so on up to 37, eight in all, carry the special text.
    QByteArray logs;
    for (int i = 0; i < 40; ++i)
        logs += LogXml(i, i % 3 ? "Found it" : "Didn't find it",
                       i % 5 == 2 ? special : "log " + QByteArray::number(i) + " [:)]");
    CWayfoldDoc doc;
    OpenGpx(doc, GpxFile(Wpt("52.1", "5.1", "GCPIECE", "Geocache",
                             "<groundspeak:name>Pieces</groundspeak:name>"
                             "<groundspeak:type>Traditional Cache</groundspeak:type>"
                             "<groundspeak:long_description html=\"True\">" +
                                 QString::fromUtf8(description).toHtmlEscaped().toUtf8() +
                                 "</groundspeak:long_description><groundspeak:logs>" + logs +
                                 "</groundspeak:logs>")));
    const QString page = BuildCachePageOfName(doc, QStringLiteral("GCPIECE")).strPage;
    // Finds the last log on the page, so the comparison is not made on a page that lost its end
    // before it got here.
    QVERIFY(page.contains(QLatin1String("finder 39")));

    QFETCH(int, minSplits);
    // A piece size of 1 puts no lower limit on the pieces in practice, so the result holds each
    // place where a split is permitted.
    const qsizetype splits = PageSplitPoints(page, 1).size();
    // For 0 the result must be exactly none; otherwise more places than asked for are fine. The
    // message gives the number found.
    QVERIFY2(minSplits == 0 ? splits == 0 : splits >= minSplits,
             qPrintable(QString::number(splits)));

    // Both as the window shows them, at one size, laid out in full.
    const auto restore =
        qScopeGuard([] { CHtmlView::SetDefaultImportPieceChars(CHtmlView::kImportPieceChars); });
    // The default applies to windows made from now on, so it is set before each of the two. It is
    // shared by the whole program, which is why the guard above puts it back even when a check
    // ends the test early. A size of 0 imports the page in one go.
    CHtmlView::SetDefaultImportPieceChars(0);
    CPageViewDlg whole(page);
    Open(whole);
    CHtmlView::SetDefaultImportPieceChars(1); // a piece wherever one may start
    CPageViewDlg pieces(page);
    Open(pieces);
    QTRY_COMPARE(env.ui.waitCursorDepth, 0);

    const QStringList expected = DocumentLines(whole.HtmlControl()->document());
    const QStringList got = DocumentLines(pieces.HtmlControl()->document());
    // Compared line by line up to the shorter length first, so a failure shows the first line that
    // differs; the lengths are compared after that.
    for (qsizetype i = 0; i < qMin(expected.size(), got.size()); ++i)
        QCOMPARE(got[i], expected[i]);
    QCOMPARE(got.size(), expected.size());
    // Each picture asked for once, as the page's own layout asks.
    QCOMPARE(pieces.HtmlControl()->ShownImages().size(), whole.HtmlControl()->ShownImages().size());
    // The logs have smileys and the page its icons, so equal counts of zero would mean that the
    // pictures were not asked for at all.
    QVERIFY(!whole.HtmlControl()->ShownImages().isEmpty());

    // And the same on screen, at the top, in the middle and at the end.
    QScrollBar* wholeBar = whole.HtmlControl()->verticalScrollBar();
    QScrollBar* piecesBar = pieces.HtmlControl()->verticalScrollBar();
    // Needed before the screens are compared: with different ranges the same bar value would not
    // mean the same place.
    QCOMPARE(piecesBar->maximum(), wholeBar->maximum());
    QVERIFY(wholeBar->maximum() > 0);
    // For a range of 1000 these are the positions 0, 500 and 1000.
    for (const int at : {0, wholeBar->maximum() / 2, wholeBar->maximum()}) {
        wholeBar->setValue(at);
        piecesBar->setValue(at);
        const QImage wholeScreen = whole.HtmlControl()->viewport()->grab().toImage();
        QVERIFY2(pieces.HtmlControl()->viewport()->grab().toImage() == wholeScreen,
                 qPrintable(QStringLiteral("at %1").arg(at)));
    }
}

namespace {
// The control's timer for the next pieces: blocked, the import stands
// still wherever it is, whatever the machine's speed.
QTimer* ImportTimer(CHtmlView* view)
{
    return view->findChild<QTimer*>(QStringLiteral("importTimer"));
}

// The view's picture at scroll position `at`. The view stays scrolled there, which matters to
// whatever is checked next.
QImage Screen(CHtmlView* view, int at)
{
    view->verticalScrollBar()->setValue(at);
    return view->viewport()->grab().toImage();
}
} // namespace

// Holds the import still by blocking its timer, tries the page half loaded, then lets it finish,
// and at the end makes the rest come in at once by a key and by copying. A second window with the
// page imported whole gives the expected values throughout.
void TestViewer::restComesInTheBackground()
{
    // A huge page shows its first piece at once and takes the rest between
    // the window's events: the screen, the keys, the links, copying and
    // anchors work on it meanwhile, and what it ends with is the page
    // imported whole.
    TestEnv env;
    g_bExternalLinks = true;
    QByteArray logs;
    for (int i = 0; i < 300; ++i)
        logs += LogXml(i, "Found it", "log " + QByteArray::number(i) + " [:)] in the rain");
    // The anchor is in the very last log, so it cannot be in the first pieces.
    logs += LogXml(300, "Found it", "<a name=\"late\"></a>the last log");
    CWayfoldDoc doc;
    OpenGpx(doc,
            GpxFile(Wpt("52.1", "5.1", "GCLATE", "Geocache",
                        "<groundspeak:name>Late</groundspeak:name>"
                        "<groundspeak:type>Traditional Cache</groundspeak:type>"
                        "<groundspeak:encoded_hints>under the stone</groundspeak:encoded_hints>"
                        "<groundspeak:logs>" +
                            logs + "</groundspeak:logs>")));
    const CachePage built = BuildCachePageOfName(doc, QStringLiteral("GCLATE"));
    const auto restore =
        qScopeGuard([] { CHtmlView::SetDefaultImportPieceChars(CHtmlView::kImportPieceChars); });
    // Set for the reference window first; the second value below is for the window under test.
    CHtmlView::SetDefaultImportPieceChars(0);
    CPageViewDlg whole(built.strPage);
    Open(whole);
    CHtmlView* wholeView = whole.HtmlControl();
    const QString wholeText = wholeView->toPlainText();

    CHtmlView::SetDefaultImportPieceChars(4000);
    // Makes sure that there are enough pieces for the page to be caught well before its end.
    QVERIFY(PageSplitPoints(built.strPage, 4000).size() > 8);
    CPageViewDlg dlg(built.strPage);
    dlg.m_strHints = built.strHintsPage;
    // Not opened with Open(), which waits for the end of the import and would wait in vain while
    // the timer is blocked.
    dlg.resize(300, 240);
    dlg.show();
    CHtmlView* view = dlg.HtmlControl();
    QSignalSpy completed(view, &CHtmlView::pageComplete);
    QTimer* timer = ImportTimer(view);
    QVERIFY(timer);
    // Blocked before any events are handled after show(), so no further piece can slip in while
    // the window is being exposed.
    timer->blockSignals(true);
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_COMPARE(env.ui.waitCursorDepth, 0);
    auto* progress = view->findChild<QProgressBar*>(QStringLiteral("importProgress"));
    QVERIFY(view->IsImporting());
    QVERIFY(progress && progress->isVisible());
    // Less than a quarter of the text is there, so the checks that follow really work on an
    // unfinished page.
    QVERIFY(view->toPlainText().size() < wholeText.size() / 4);
    QCOMPARE(completed.count(), 0);

    // The first screen, and one a page further down, are those of the page
    // imported whole.
    QScrollBar* bar = view->verticalScrollBar();
    QCOMPARE(Screen(view, 0), Screen(wholeView, 0));
    QTest::keyClick(view, Qt::Key_Down);
    // The view was at 0, so one key press ends exactly one page down, as on a finished page.
    QCOMPARE(bar->value(), bar->pageStep());
    QCOMPARE(view->viewport()->grab().toImage(), Screen(wholeView, bar->pageStep()));

    // An anchor still to come is reached once its piece is in.
    whole.HtmlControl()->GoToAnchor(QStringLiteral("late"));
    // Where the anchor is on the whole page, and thus where the other view has to end up once its
    // import is done.
    const int anchorAt = wholeView->verticalScrollBar()->value();
    QVERIFY(anchorAt > 0);
    view->GoToAnchor(QStringLiteral("late"));
    // The anchor is not there yet, so the view stays where it is and does not jump to the end or
    // to the top.
    QCOMPARE(bar->value(), bar->pageStep());

    // A link leaves the import: the hints page is all there is, and back
    // on the page the import starts again from the top.
    ClickLink(view, QStringLiteral("Hints"));
    // True although the timer is still blocked: leaving the page ends its import, it does not
    // merely pause it.
    QVERIFY(!view->IsImporting());
    QVERIFY(!progress->isVisible());
    QVERIFY(Shown(dlg).contains(QStringLiteral("under the stone")));
    ClickLink(view, QStringLiteral("Back"));
    QVERIFY(view->IsImporting());
    QCOMPARE(bar->value(), 0);
    // Asked for again, on the newly started import, which is back at its first piece.
    view->GoToAnchor(QStringLiteral("late"));
    QCOMPARE(bar->value(), 0);
    timer->blockSignals(false);
    // Timeouts that fell into the blocked time are lost to the control, so the timer is started by
    // hand to get the import going again.
    timer->start(0);
    QTRY_VERIFY(!view->IsImporting());
    // The view moved to the anchor by itself once the piece with it was in, to the same position
    // as on the whole page.
    QCOMPARE(bar->value(), anchorAt);
    QVERIFY(!progress->isVisible());
    // The first import of the page was left before its end and so did not count.
    QCOMPARE(completed.count(), 2); // the hints page, then this one
    QCOMPARE(DocumentLines(view->document()), DocumentLines(wholeView->document()));
    QCOMPARE(view->ShownImages().size(), wholeView->ShownImages().size());
    QCOMPARE(Screen(view, anchorAt / 2), Screen(wholeView, anchorAt / 2));

    // The end of the page and a selection of all of it are the whole page's
    // even before the last piece is in.
    timer->blockSignals(true);
    view->LoadPage(built.strPage);
    QVERIFY(view->IsImporting());
    QTest::keyClick(view, Qt::Key_End);
    // The End key has brought in all that was missing before it returned, since the real end was
    // not known until then.
    QVERIFY(!view->IsImporting());
    QCOMPARE(bar->maximum(), wholeView->verticalScrollBar()->maximum());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(Screen(view, bar->maximum()), Screen(wholeView, bar->maximum()));

    view->LoadPage(built.strPage);
    QVERIFY(view->IsImporting());
    view->selectAll();
    // Emptied first, because text left there from before could otherwise be taken for the copied
    // one.
    QGuiApplication::clipboard()->clear();
    NamedAction(*dlg.ToolsMenu(), "copy")->trigger();
    QVERIFY(!view->IsImporting());
    // The page was selected when only its first piece was there, yet the copy has the text of the
    // whole page.
    QCOMPARE(QGuiApplication::clipboard()->text(), wholeText);
}

// Supplies main() with an application object and runs the slots of the class. The moc file is
// included after it because the class is declared in a source file, not in a header of its own.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
