#pragma once
// The "Browser" page: the four options of the page viewer, and the room the
// pictures kept for offline use may take.

#include "settings/propertypage.h"

class QCheckBox;
class QSpinBox;

class CPropBrowse : public CPropertyPage
{
    Q_OBJECT
public:
    CPropBrowse();

    bool m_bExternalLinks = false;
    bool m_bShowHints = false;
    bool m_bExternalImages = false;
    bool m_bFitToScreen = false;
    int m_nPictureStoreMB = 500;

    QCheckBox* m_chkExternalLinks = nullptr;
    QCheckBox* m_chkShowHints = nullptr;
    QCheckBox* m_chkExternalImages = nullptr;
    QCheckBox* m_chkFitToScreen = nullptr;
    QSpinBox* m_spinPictureStore = nullptr; // megabytes

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
