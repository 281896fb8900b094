#include "viewer/pageviewdlg.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "pictures/picturestore.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
const char kHelpCommandLine[] = "file:wayfold.htm#cachedetails";
} // namespace

bool IsNetworkImageName(const QString& strName)
{
    const QString name = strName.toLower();
    return name.startsWith(QLatin1String("http:")) || name.startsWith(QLatin1String("https:")) ||
           name.startsWith(QLatin1String("ftp:")) || name.startsWith(QLatin1String("//"));
}

bool IsOpenableExternalLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

QUrl WithMailFieldsOnly(const QUrl& url)
{
    // Some mail programs attach the file an "attach" (or "attachment")
    // field names, and other fields are theirs to interpret: only the
    // address and the fields of an ordinary message go to the desktop.
    static const QStringList kKept = {QStringLiteral("subject"), QStringLiteral("body"),
                                      QStringLiteral("cc"), QStringLiteral("bcc")};
    QUrlQuery kept;
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyEncoded)) {
        if (kKept.contains(QUrl::fromPercentEncoding(item.first.toUtf8()), Qt::CaseInsensitive))
            kept.addQueryItem(item.first, item.second);
    }
    QUrl result(url);
    result.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    result.setFragment(QString());
    return result;
}

CPageViewDlg::CPageViewDlg(const QString& strPage, QWidget* parent)
    : CHtmlDialog(parent), m_strPage(strPage)
{
}

CPageViewDlg::~CPageViewDlg() = default;

void CPageViewDlg::OnInitDialog()
{
    CHtmlDialog::OnInitDialog();
    CreateMenuBar();
    m_pHtml->installEventFilter(this);
    m_pHtml->setContextMenuPolicy(Qt::DefaultContextMenu);
    if (!g_bFitToScreen)
        m_pHtml->EnableShrink(false);
    ShowViewerPage(m_strPage);
    ShowTitle(false);
}

void CPageViewDlg::ShowViewerPage(const QString& strPage)
{
    m_altTexts.clear();
    if (g_bExternalImages) {
        ShowPage(strPage);
        return;
    }
    // Pictures kept for offline use are shown as the page sizes them.
    const CPictureStore store(CPictureStore::DefaultFolder());
    ShowPage(WithoutNetworkPictureSizes(strPage, m_altTexts, [&store](const QString& name) {
        return store.Contains(QUrl(name, QUrl::StrictMode));
    }));
}

void CPageViewDlg::ShowTitle(bool bHints)
{
    if (bHints)
        setWindowTitle(QStringLiteral("Hints"));
    else if (!m_strTitle.isEmpty())
        setWindowTitle(PrintableName(m_strTitle));
}

void CPageViewDlg::CreateMenuBar()
{
    m_pMenuBar = new QMenuBar(this);
    m_pToolsMenu = m_pMenuBar->addMenu(QStringLiteral("&Tools"));
    auto add = [this](const char* text, const char* name, const QKeySequence& keys = {}) {
        QAction* action = m_pToolsMenu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        return action;
    };
    // The page's own Ctrl+C copies while it has the focus; the menu says
    // so, and copies from anywhere else in the window.
    connect(add("Copy", "copy", QKeySequence::Copy), &QAction::triggered, this,
            &CPageViewDlg::OnEditCopy);
    m_pToolsMenu->addSeparator();
    connect(add("Export...", "export"), &QAction::triggered, this, &CPageViewDlg::exportRequested);
    connect(add("Information...", "information"), &QAction::triggered, this,
            &CPageViewDlg::informationRequested);
    connect(add("Settings...", "settings", QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QAction::triggered, this, &CPageViewDlg::settingsRequested);
    m_pToolsMenu->addSeparator();
    connect(add("About Wayfold...", "about"), &QAction::triggered, this,
            &CPageViewDlg::aboutRequested);
    connect(add("Exit", "exit"), &QAction::triggered, this, [this] {
        // The main window may close on Exit; this window must not stay
        // open over it.
        reject();
        emit exitRequested();
    });
    if (m_onMenus)
        m_onMenus(*m_pMenuBar);
    m_pLayout->setMenuBar(m_pMenuBar);
}

void CPageViewDlg::OnEditCopy()
{
    if (!m_pHtml)
        return;
    m_pHtml->CompleteSelection();
    m_pHtml->copy();
}

int CPageViewDlg::OnLink(const QString& strTarget)
{
    if (strTarget == QLatin1String("#hints")) {
        ShowViewerPage(m_strHints);
        ShowTitle(true);
        m_bShowingHints = true;
    } else if (strTarget == QLatin1String("#back")) {
        ShowViewerPage(m_strPage);
        ShowTitle(false);
        m_bShowingHints = false;
    } else if (strTarget.startsWith(QLatin1Char('#'))) {
        // another anchor of the page: what the page's owner makes of it
        const QString page = m_onAnchor ? m_onAnchor(strTarget.mid(1)) : QString();
        if (!page.isEmpty()) {
            m_strPage = page;
            ShowViewerPage(m_strPage);
            ShowTitle(false);
            m_bShowingHints = false;
        }
    } else if (g_bExternalLinks) {
        // A page's links come from a stranger's file: only web and mail
        // addresses go to the desktop, never a file, a relative name or a
        // scheme that runs something.
        // Tolerant, as a browser is: a space in an address is sent as %20.
        const QUrl url(strTarget);
        if (IsOpenableExternalLink(url))
            UiServices().OpenExternalUrl(
                url.scheme() == QLatin1String("mailto") ? WithMailFieldsOnly(url) : url);
    }
    return 0;
}

int CPageViewDlg::OnInlineImage(CInlineImageRequest& request)
{
    // A picture kept for offline use is shown from the store, whatever the
    // setting says: no request leaves for it.
    if (IsNetworkImageName(request.strName)) {
        const QImage kept = CPictureStore(CPictureStore::DefaultFolder())
                                .Image(QUrl(request.strName, QUrl::StrictMode));
        if (!kept.isNull()) {
            CInlineImageInfo info;
            info.nCookie = request.nCookie;
            info.nHeight = kept.height();
            info.nWidth = kept.width();
            info.bitmap = kept;
            HtmlControl()->SetImage(info);
            return 1;
        }
    }
    if (!g_bExternalImages && IsNetworkImageName(request.strName)) {
        const QString alt = m_altTexts.value(request.strName);
        request.strName = QStringLiteral("dummy");
        // Not a blank gap: what the picture was, in a small frame.
        CInlineImageInfo info;
        info.nCookie = request.nCookie;
        info.bitmap = PicturePlaceholder(alt, m_pHtml ? m_pHtml->font() : font());
        info.nWidth = info.bitmap.width();
        info.nHeight = info.bitmap.height();
        if (m_pHtml)
            m_pHtml->SetImage(info);
        return 1;
    }
    return CHtmlDialog::OnInlineImage(request);
}

namespace {

// The pattern that finds attribute `name` in the text of one tag.
QRegularExpression AttributePattern(const char* name)
{
    return QRegularExpression(QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))")
                                  .arg(QLatin1String(name)),
                              QRegularExpression::CaseInsensitiveOption);
}

// A value the HTML reading would give back as it is: printable ASCII
// without entities, markup or spaces to fold. Nearly every picture name is
// one, and reading each of the tens of thousands on a huge page as HTML
// would cost as much as importing the page.
bool IsLiteralValue(QStringView value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u <= u' ' || u > u'~' || u == u'&' || u == u'<' || u == u'>')
            return false;
    }
    return true;
}

// The value of the attribute `pattern` finds in the text of one tag, its
// entities decoded; `found` says whether the tag has it.
QString AttributeOf(const QString& tag, const QRegularExpression& pattern, bool* found = nullptr)
{
    const QRegularExpressionMatch match = pattern.match(tag);
    if (found)
        *found = match.hasMatch();
    if (!match.hasMatch())
        return QString();
    for (int i = 1; i <= 3; ++i) {
        if (match.capturedStart(i) < 0)
            continue;
        const QString value = match.captured(i);
        return IsLiteralValue(value) ? value : QTextDocumentFragment::fromHtml(value).toPlainText();
    }
    return QString();
}

} // namespace

QString WithoutNetworkPictureSizes(const QString& strPage, QHash<QString, QString>& alts,
                                   const std::function<bool(const QString&)>& isKept)
{
    static const QRegularExpression srcPattern = AttributePattern("src");
    static const QRegularExpression altPattern = AttributePattern("alt");
    static const QRegularExpression titlePattern = AttributePattern("title");
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = strPage.indexOf(QLatin1String("<img"), at, Qt::CaseInsensitive)) >= 0) {
        // The tag ends at the first '>' outside quotes.
        qsizetype end = at + 4;
        QChar quote;
        for (; end < strPage.size(); ++end) {
            const QChar c = strPage[end];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        if (end >= strPage.size())
            break;
        const QString tag = strPage.mid(at, end + 1 - at);
        const QString src = AttributeOf(tag, srcPattern);
        if (!IsNetworkImageName(src)) {
            at = end + 1;
            continue;
        }
        // The document asks for the name as a URL gives it back.
        const QString name = QUrl(src).toString();
        if (isKept && isKept(name)) {
            at = end + 1;
            continue;
        }
        // A picture named only by its title (a checker's badge) is named so.
        bool hasAlt = false;
        QString alt = AttributeOf(tag, altPattern, &hasAlt).simplified();
        if (!hasAlt)
            alt = AttributeOf(tag, titlePattern).simplified();
        alts.insert(name, alt);
        out.append(QStringView(strPage).mid(copied, at - copied));
        out += QStringLiteral("<img src=\"") + name.toHtmlEscaped() + QStringLiteral("\">");
        copied = at = end + 1;
    }
    if (copied == 0)
        return strPage;
    out.append(QStringView(strPage).mid(copied));
    return out;
}

QImage PicturePlaceholder(const QString& alt, const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString text =
        metrics.elidedText(alt.isEmpty() ? QStringLiteral("picture not loaded") : alt,
                           Qt::ElideRight, kPlaceholderWidth - 12);
    const QSize size(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf2, 0xf0, 0xec));
    QPainter painter(&image);
    painter.setPen(QColor(0xb4, 0xae, 0xa4));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    painter.setPen(QColor(0x6a, 0x64, 0x5a));
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return image;
}

bool CPageViewDlg::PreTranslateKey(const QKeyEvent& key)
{
    const bool keypad = key.modifiers() & Qt::KeypadModifier;
    QAbstractSlider::SliderAction action;
    Qt::Orientation orientation;
    switch (key.key()) {
    case Qt::Key_Down:
        action = QAbstractSlider::SliderPageStepAdd;
        orientation = Qt::Vertical;
        break;
    case Qt::Key_Up:
        action = QAbstractSlider::SliderPageStepSub;
        orientation = Qt::Vertical;
        break;
    case Qt::Key_Right:
        action = QAbstractSlider::SliderPageStepAdd;
        orientation = Qt::Horizontal;
        break;
    case Qt::Key_Left:
        action = QAbstractSlider::SliderPageStepSub;
        orientation = Qt::Horizontal;
        break;
    case Qt::Key_2:
    case Qt::Key_8:
    case Qt::Key_6:
    case Qt::Key_4:
        if (!keypad)
            return false;
        action = key.key() == Qt::Key_2 || key.key() == Qt::Key_6
                     ? QAbstractSlider::SliderPageStepAdd
                     : QAbstractSlider::SliderPageStepSub;
        orientation =
            key.key() == Qt::Key_2 || key.key() == Qt::Key_8 ? Qt::Vertical : Qt::Horizontal;
        break;
    default:
        return false;
    }
    // Every scrolling window inside, at any depth, scrolls by a page.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) {
        QScrollBar* bar =
            orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        bar->triggerAction(action);
    }
    return true;
}

bool CPageViewDlg::GoBackKey(const QKeyEvent& key)
{
    if (!m_bShowingHints)
        return false;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const bool back = (key.key() == Qt::Key_Backspace && modifiers == Qt::NoModifier) ||
                      (key.key() == Qt::Key_Left && modifiers == Qt::AltModifier) ||
                      key.key() == Qt::Key_Back;
    if (back)
        OnLink(QStringLiteral("#back"));
    return back;
}

bool CPageViewDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pHtml && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1) {
            UiServices().StartHelp(QString::fromLatin1(kHelpCommandLine));
            return true;
        }
        // A scroll key moves exactly one page: were it to go on to the
        // control as well, the control's own line step would follow the page
        // step and a band at every page boundary would never be shown.
        if (GoBackKey(*key) || PreTranslateKey(*key))
            return true;
    }
    return CHtmlDialog::eventFilter(watched, event);
}

void CPageViewDlg::keyPressEvent(QKeyEvent* event)
{
    // A key the control left unhandled arrives here too; it was seen already.
    if (!m_pHtml || focusWidget() != m_pHtml) {
        if (event->key() == Qt::Key_F1) {
            UiServices().StartHelp(QString::fromLatin1(kHelpCommandLine));
            return;
        }
        if (GoBackKey(*event) || PreTranslateKey(*event)) {
            event->accept();
            return;
        }
    }
    CHtmlDialog::keyPressEvent(event);
}
