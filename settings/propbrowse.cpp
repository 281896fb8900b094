/*
 * Builds the page's check boxes and size field and ties them to plain public members.
 * DoDataExchange serves both directions: the check boxes go through DDX_Check, while the spin box
 * is copied directly according to the direction flag.
 */
#include "settings/propbrowse.h"

#include "settings/dataexchange.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

CPropBrowse::CPropBrowse() : CPropertyPage(QStringLiteral("Browser"))
{
    m_chkExternalLinks = new QCheckBox(QStringLiteral("Enable external links"), this);
    m_chkShowHints = new QCheckBox(QStringLiteral("Show hints"), this);
    m_chkExternalImages = new QCheckBox(QStringLiteral("Display external images"), this);
    m_chkFitToScreen = new QCheckBox(QStringLiteral("Fit to screen"), this);
    m_chkExternalLinks->setObjectName(QStringLiteral("externalLinks"));
    m_chkShowHints->setObjectName(QStringLiteral("showHints"));
    m_chkExternalImages->setObjectName(QStringLiteral("externalImages"));
    m_chkFitToScreen->setObjectName(QStringLiteral("fitToScreen"));

    // Shown top to bottom as placed (links, images, hints, fit); the keyboard
    // visits them in the order they are declared (links, hints, images, fit).
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkExternalLinks);
    layout->addWidget(m_chkExternalImages);
    layout->addWidget(m_chkShowHints);
    layout->addWidget(m_chkFitToScreen);
    m_spinPictureStore = new QSpinBox(this);
    m_spinPictureStore->setObjectName(QStringLiteral("pictureStoreMB"));
    // The range also limits what loading can show: a member of 0 appears as 1, and the next save
    // writes 1 back to the member.
    m_spinPictureStore->setRange(1, 1000000);
    m_spinPictureStore->setSuffix(QStringLiteral(" MB"));
    auto* store = new QFormLayout;
    store->addRow(QStringLiteral("Pictures kept offline, at most:"), m_spinPictureStore);
    layout->addLayout(store);
    layout->addStretch(1);
    // Each call puts its second widget right after its first, so the calls must follow the chain
    // from front to back.
    setTabOrder(m_chkExternalLinks, m_chkShowHints);
    setTabOrder(m_chkShowHints, m_chkExternalImages);
    setTabOrder(m_chkExternalImages, m_chkFitToScreen);
}

void CPropBrowse::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, m_chkExternalLinks, m_bExternalLinks);
    DDX_Check(pDX, m_chkShowHints, m_bShowHints);
    DDX_Check(pDX, m_chkExternalImages, m_bExternalImages);
    DDX_Check(pDX, m_chkFitToScreen, m_bFitToScreen);
    // Done by hand because no DDX routine takes a spin box; preparing it keeps the last control
    // current should the exchange fail later.
    pDX->PrepareCtrl(m_spinPictureStore);
    if (pDX->m_bSaveAndValidate)
        m_nPictureStoreMB = m_spinPictureStore->value();
    else
        m_spinPictureStore->setValue(m_nPictureStoreMB);
}
