#include "viewer/htmldialog.h"

#include "imaging/decodedimage.h"
#include "viewer/imageresources.h"

#include "common/windowprofile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

CHtmlDialog::CHtmlDialog(QWidget* parent) : QDialog(parent), m_pLayout(new QVBoxLayout(this))
{
    setWindowTitle(QStringLiteral("Html"));
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    // The size the user last gave a viewer, or a page's proportions; never
    // larger than the screen the window opens on.
    QSize size = ReadViewerSize();
    if (!size.isValid())
        size = kDefaultSize;
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        size = FittedSize(size, screen->availableGeometry().size());
    resize(size);
}

QSize CHtmlDialog::FittedSize(const QSize& size, const QSize& available)
{
    // The title bar and frame come on top of the size asked for.
    return size.boundedTo(available - kFrameAllowance).expandedTo(QSize(100, 100));
}

void CHtmlDialog::done(int result)
{
    WriteViewerSize(size());
    QDialog::done(result);
}

CHtmlDialog::~CHtmlDialog() = default;

void CHtmlDialog::showEvent(QShowEvent* event)
{
    // The window's set-up runs when it opens rather than when it is made, so
    // that settings changed in between are the ones it opens with.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CHtmlDialog::OnInitDialog()
{
    CreateHtmlControl();
}

void CHtmlDialog::CreateHtmlControl()
{
    m_pHtml = new CHtmlView(this);
    m_pHtml->m_onLink = [this](const QString& target) { return OnLink(target); };
    m_pHtml->m_onInlineImage = [this](CInlineImageRequest& request) {
        return OnInlineImage(request);
    };
    m_pLayout->addWidget(m_pHtml);
    m_pHtml->setFocus();
    m_pHtml->LoadPage(QString());
}

void CHtmlDialog::ShowPage(const QString& strPage)
{
    if (m_pHtml)
        m_pHtml->LoadPage(strPage);
}

int CHtmlDialog::OnLink(const QString&)
{
    return 1;
}

int CHtmlDialog::OnInlineImage(CInlineImageRequest& request)
{
    const int nResource = FindImageResource(request.strName);
    if (nResource == 0) {
        m_pHtml->ImageFail(request.nCookie);
        return 0;
    }
    // Decoded anew for every request: nothing is kept between pictures.
    CDecodedImage image;
    if (image.LoadFromResource(this, quint32(nResource))) {
        CInlineImageInfo info;
        info.nCookie = request.nCookie;
        info.nHeight = image.GetHeight();
        info.nWidth = image.GetWidth();
        info.bitmap = image.MakeSquareBitmap();
        info.bOwnBitmap = false;
        m_pHtml->SetImage(info);
    } else {
        m_pHtml->ImageFail(request.nCookie);
    }
    return 1;
}
