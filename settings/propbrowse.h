/*
 * Four flags and their check boxes, paired by DoDataExchange; ticking a box changes its flag only
 * when the page is next saved.
 */
#pragma once
// The "Browser" page: the four options of the page viewer.

#include "settings/propertypage.h"

class QCheckBox;

class CPropBrowse : public CPropertyPage
{
    Q_OBJECT
public:
    CPropBrowse();

    bool m_bExternalLinks = false;
    bool m_bShowHints = false;
    bool m_bExternalImages = false;
    bool m_bFitToScreen = false;

    // Created with the page as Qt parent, which deletes them.
    QCheckBox* m_chkExternalLinks = nullptr;
    QCheckBox* m_chkShowHints = nullptr;
    QCheckBox* m_chkExternalImages = nullptr;
    QCheckBox* m_chkFitToScreen = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
