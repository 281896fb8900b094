#pragma once
// The "Browser" page: the four options of the page viewer.

#include "settings/propertypage.h"

class QCheckBox;

class CPropBrowse : public CPropertyPage
{
    Q_OBJECT
public:
    CPropBrowse();

    int m_bExternalLinks = 0;
    int m_bShowHints = 0;
    int m_bExternalImages = 0;
    int m_bFitToScreen = 0;

    QCheckBox* m_chkExternalLinks = nullptr;
    QCheckBox* m_chkShowHints = nullptr;
    QCheckBox* m_chkExternalImages = nullptr;
    QCheckBox* m_chkFitToScreen = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
