/*
 * Default behaviour of a page: load the controls on coming to the front, save them on leaving,
 * each time through a fresh exchange object.
 */
#include "settings/propertypage.h"

#include "settings/dataexchange.h"
#include "settings/propertysheet.h"

CPropertyPage::CPropertyPage(const QString& strCaption, QWidget* pParent)
    : QWidget(pParent), m_strCaption(strCaption)
{
}

CPropertyPage::~CPropertyPage()
{
    // Null for a page never added to a sheet, or once the sheet has dropped its pages.
    if (m_pSheet)
        m_pSheet->PageDestroyed();
}

bool CPropertyPage::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

bool CPropertyPage::OnInitDialog()
{
    UpdateData(false);
    return true;
}

bool CPropertyPage::OnSetActive()
{
    UpdateData(false);
    return true;
}

bool CPropertyPage::OnKillActive()
{
    return UpdateData(true);
}

void CPropertyPage::DoDataExchange(CDataExchange*) {}
