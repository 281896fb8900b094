#include "app/helpwindow.h"

#include "app/qtuiservices.h"

#include <QPointer>
#include <QScrollBar>
#include <QUrl>

namespace {
const QUrl kHelpPage(QStringLiteral("qrc:/help/wayfold.htm"));
QPointer<CHelpWindow> g_pHelpWindow;
} // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QTextBrowser(parent)
{
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Wayfold Help"));
    // Help stays beside the program but never keeps it running on its own.
    setAttribute(Qt::WA_QuitOnClose, false);
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CHelpWindow::OnAnchorClicked);
    setSource(kHelpPage);
    resize(520, 600);
}

void CHelpWindow::ShowTopic(const QString& topic)
{
    m_strTopic = topic;
    verticalScrollBar()->setValue(0);
    if (!topic.isEmpty())
        scrollToAnchor(topic);
}

void CHelpWindow::OnAnchorClicked(const QUrl& url)
{
    // The page links only to its own topics; web addresses go to the desktop.
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        ShowTopic(url.fragment());
        return;
    }
    CQtUiServices().OpenExternalUrl(url);
}

QString HelpTopicOf(const QString& commandLine)
{
    const qsizetype hash = commandLine.indexOf(QLatin1Char('#'));
    return hash < 0 ? QString() : commandLine.mid(hash + 1).trimmed();
}

void StartHelpViewer(const QString& commandLine)
{
    if (!g_pHelpWindow) {
        g_pHelpWindow = new CHelpWindow;
        g_pHelpWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_pHelpWindow->show();
    g_pHelpWindow->raise();
    g_pHelpWindow->activateWindow();
    g_pHelpWindow->ShowTopic(HelpTopicOf(commandLine));
}

CHelpWindow* HelpWindow()
{
    return g_pHelpWindow.data();
}
