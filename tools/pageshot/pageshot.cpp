// Looks at pages the way a user does, without a display:
//   wayfold-pageshot shot FILE NAME OUT.png [--hints] [--size WxH]
//       the viewer window with the cache page (or its hints page) of NAME,
//       laid out and drawn offscreen, saved as a picture;
//   wayfold-pageshot sweep FILE...
//       opens the page of every waypoint of every file in the viewer and
//       prints which picture names were drawn and which were given up.
// Run it with QT_QPA_PLATFORM=offscreen. Settings are those of the profile.

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "viewer/networkimagefetcher.h"
#include "viewer/pageviewdlg.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMap>
#include <QTextStream>

#include <cstdio>

namespace {

class CCountingViewer : public CPageViewDlg
{
public:
    using CPageViewDlg::CPageViewDlg;
    QMap<QString, int>* pDrawn = nullptr;
    QMap<QString, int>* pGivenUp = nullptr;

protected:
    int OnInlineImage(CInlineImageRequest& request) override
    {
        const QString name = request.strName;
        // A picture given up is told at once; one drawn is taken after.
        const int failedBefore = HtmlControl()->FailedCookies().size();
        const int result = CPageViewDlg::OnInlineImage(request);
        if (result != 0 && HtmlControl()->FailedCookies().size() == failedBefore)
            ++(*pDrawn)[name];
        else
            ++(*pGivenUp)[name];
        return result;
    }
};

void LayOut(CPageViewDlg& dlg, QSize size)
{
    dlg.resize(size);
    dlg.show();
    QCoreApplication::processEvents();
    dlg.HtmlControl()->document()->documentLayout()->documentSize();
}

int Shot(const QStringList& args)
{
    if (args.size() < 3)
        return 2;
    QSize size(480, 640);
    const int sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt >= 0 && sizeAt + 1 < args.size()) {
        const QStringList parts = args[sizeAt + 1].split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    CWayfoldDoc doc;
    doc.OnOpenDocument(args[0]);
    const CachePage pages = BuildCachePageOfName(doc, args[1]);
    CPageViewDlg dlg(pages.strPage);
    dlg.m_strHints = pages.strHintsPage;
    LayOut(dlg, size);
    if (args.contains(QStringLiteral("--hints"))) {
        dlg.ShowPage(dlg.m_strHints);
        QCoreApplication::processEvents();
    }
    if (!dlg.grab().save(args[2])) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}

int Sweep(const QStringList& files)
{
    QMap<QString, int> drawn, givenUp;
    int pages = 0, fetches = 0;
    for (const QString& file : files) {
        CWayfoldDoc doc;
        doc.OnOpenDocument(file);
        for (int i = 0; i < doc.GetWaypointCount(); ++i) {
            const CachePage built = BuildCachePage(doc, i);
            CCountingViewer dlg(built.strPage);
            dlg.m_strHints = built.strHintsPage;
            dlg.pDrawn = &drawn;
            dlg.pGivenUp = &givenUp;
            LayOut(dlg, QSize(480, 640));
            dlg.ShowPage(dlg.m_strHints);
            dlg.HtmlControl()->document()->documentLayout()->documentSize();
            fetches += dlg.HtmlControl()->ImageFetcher()->RequestCount();
            ++pages;
        }
    }
    QTextStream out(stdout);
    out << pages << " pages, " << fetches << " network requests\n";
    out << "drawn:\n";
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        out << "  " << it.key() << " " << it.value() << "\n";
    out << "given up:\n";
    for (auto it = givenUp.cbegin(); it != givenUp.cend(); ++it)
        out << "  " << it.key() << " " << it.value() << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CMessageRecorder services;
    services.echoToStderr = true;
    SetUiServices(&services);
    ReadSettingsAtStartup();
    QStringList args = QApplication::arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    int result = 2;
    if (mode == QLatin1String("shot"))
        result = Shot(args);
    else if (mode == QLatin1String("sweep") && !args.isEmpty())
        result = Sweep(args);
    if (result == 2)
        std::fputs("usage: wayfold-pageshot shot FILE NAME OUT.png [--hints] [--size WxH]\n"
                   "       wayfold-pageshot sweep FILE...\n",
                   stderr);
    SetUiServices(nullptr);
    return result;
}
