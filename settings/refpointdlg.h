#pragma once
// The editor of one reference point: its name (at most 25 characters, no key
// separators) and its latitude and longitude in the current notation.

#include "settings/exchangedialog.h"

#include <QString>

class QLineEdit;

class CRefPointDlg : public CExchangeDialog
{
    Q_OBJECT
public:
    explicit CRefPointDlg(QWidget* pParent = nullptr);

    QString m_strPointName = QStringLiteral("New point");
    double m_dPointLat = 0.0;
    double m_dPointLon = 0.0;

    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editLat = nullptr;
    QLineEdit* m_editLon = nullptr;

protected:
    // Loads the controls and starts in the name with its text selected, so
    // that typing replaces "New point".
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
