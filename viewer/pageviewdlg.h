#pragma once
// The program's page viewer: a modal window with a cache page and its hints
// page (or the information page alone). "#hints" and "#back" switch between
// the two, other links leave the page only for web and mail addresses and
// only when the user allows it, and pictures from the network are fetched
// only when the user allows that. Its "Tools" menu copies the selection and
// hands the other commands to the main window.

#include "viewer/htmldialog.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;

class CPageViewDlg : public CHtmlDialog
{
    Q_OBJECT
public:
    // A window that will show `strPage`; m_strHints stays empty unless the
    // caller assigns it before the window opens.
    explicit CPageViewDlg(const QString& strPage, QWidget* parent = nullptr);
    ~CPageViewDlg() override;

    QString m_strHints;
    QString m_strPage;
    // The window's title while it shows m_strPage, such as the cache's name
    // and title; the hints page is titled "Hints". Empty keeps "Html".
    QString m_strTitle;

    // Called with the menu bar once the window has made its own menus, for
    // the caller's menus beside them.
    std::function<void(QMenuBar&)> m_onMenus;
    // Called for a link to an anchor of the page ("#name") other than the
    // hints' own; a page it returns is shown in place of m_strPage, an empty
    // one changes nothing.
    std::function<QString(const QString& anchor)> m_onAnchor;

    // The "Tools" menu; null until the window has opened. Its items are
    // named "copy", "export", "information", "settings", "about" and "exit".
    QMenu* ToolsMenu() const { return m_pToolsMenu; }

    // Copies the selected text to the clipboard.
    void OnEditCopy();

signals:
    // The menu commands the main window handles.
    void exportRequested();
    void informationRequested();
    void settingsRequested();
    void aboutRequested();
    // "Exit": this window has closed first.
    void exitRequested();

protected:
    void OnInitDialog() override;
    int OnLink(const QString& strTarget) override;
    int OnInlineImage(CInlineImageRequest& request) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateMenuBar();
    // The keys that scroll by a page; false for any other key.
    bool PreTranslateKey(const QKeyEvent& key);
    // The title for the page (m_strTitle) or for the hints page.
    void ShowTitle(bool bHints);
    // On the hints page, Backspace and Alt+Left go back as the "Back" link
    // does (as a browser's keys for back); false for any other key or page.
    bool GoBackKey(const QKeyEvent& key);

    // Shows one of the two pages, its network pictures made placeholders
    // while external images are off.
    void ShowViewerPage(const QString& strPage);

    bool m_bShowingHints = false;
    QMenuBar* m_pMenuBar = nullptr;
    QMenu* m_pToolsMenu = nullptr;
    // The alt texts of the shown page's network pictures, by name.
    QHash<QString, QString> m_altTexts;
};

// True for a picture name that points at the network ("http:", "https:",
// "ftp:" or "//" at its start, in any letter case).
bool IsNetworkImageName(const QString& strName);
// True for a link target that may be handed to the desktop: a valid http,
// https or mailto address.
bool IsOpenableExternalLink(const QUrl& url);
// A mailto address with only the subject, body, cc and bcc fields of its
// query (any letter case), in their order; no query when none is left.
QUrl WithMailFieldsOnly(const QUrl& url);

// `strPage` with every picture of a network name reduced to its name and alt
// text (no size, no style), so that a picture not fetched takes only the
// room of its placeholder; `alts` gets each such name's alt text, or its
// title when it has no alt attribute (keyed as the page's document will ask
// for the name; empty texts too). Pictures `isKept` says are at hand keep
// their tags. A page without such pictures comes back as it is.
QString WithoutNetworkPictureSizes(const QString& strPage, QHash<QString, QString>& alts,
                                   const std::function<bool(const QString&)>& isKept = {});
// The small framed text shown for a picture that is not fetched: `alt`, or
// "picture not loaded" when it is empty, in `font`, elided beyond
// kPlaceholderWidth pixels.
QImage PicturePlaceholder(const QString& alt, const QFont& font);
inline constexpr int kPlaceholderWidth = 320;
