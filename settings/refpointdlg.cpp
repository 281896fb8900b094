/*
 * Edits one point in a modal dialog whose public members carry the values in and out: the caller
 * sets them before DoModal and reads them after Accepted. Loading and saving share DoDataExchange,
 * which transfers each value before checking it. The dialog stores nothing itself; CPropRef passes
 * the members on to the store.
 */
#include "settings/refpointdlg.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "settings/dataexchange.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kMaxNameChars = 25;

// The name becomes a key of the store, where "/" and "\" would open nested
// keys instead of naming a point.
void DDV_RefPointName(CDataExchange* pDX, const QString& name)
{
    // Checks only while saving, and stays silent after an earlier failure so that the user gets
    // one message at a time.
    if (pDX->Failed() || !pDX->m_bSaveAndValidate || IsValidRefPointName(name))
        return;
    UiServices().ShowMessage(
        name.isEmpty() ? QStringLiteral("Enter a name for the reference point.")
                       : QStringLiteral("A reference point name cannot contain \"/\" or \"\\\"."));
    pDX->Fail();
}

} // namespace

CRefPointDlg::CRefPointDlg(QWidget* pParent) : CExchangeDialog(pParent)
{
    setWindowTitle(QStringLiteral("Reference point"));
    m_editName = new QLineEdit(this);
    m_editLat = new QLineEdit(this);
    m_editLon = new QLineEdit(this);
    m_editName->setObjectName(QStringLiteral("pointName"));
    m_editLat->setObjectName(QStringLiteral("pointLat"));
    m_editLon->setObjectName(QStringLiteral("pointLon"));
    for (QLineEdit* edit : {m_editName, m_editLat, m_editLon})
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(u'0') * 22);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    grid->addWidget(m_editName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Latitude"), this), 1, 0);
    grid->addWidget(m_editLat, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Longitude"), this), 2, 0);
    grid->addWidget(m_editLon, 2, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRefPointDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRefPointDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
}

bool CRefPointDlg::OnInitDialog()
{
    // The base call comes first because it loads the controls; text set after selectAll would not
    // be selected.
    const bool result = CExchangeDialog::OnInitDialog();
    m_editName->setFocus(Qt::OtherFocusReason);
    m_editName->selectAll();
    return result;
}

void CRefPointDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, m_editName, m_strPointName);
    // The length is checked before the characters: a name of 26 characters with a "/" in it is
    // refused for its length, and DDV_RefPointName then adds no message.
    DDV_MaxChars(pDX, m_editName, m_strPointName, kMaxNameChars);
    DDV_RefPointName(pDX, m_strPointName);
    DDX_Coordinate(pDX, m_editLat, m_dPointLat, false);
    // This check receives the number but not its field, so it must directly follow the transfer of
    // that field. The same holds for the longitude below.
    DDV_MinMaxDouble(pDX, m_dPointLat, -90.0, 90.0);
    DDX_Coordinate(pDX, m_editLon, m_dPointLon, true);
    DDV_MinMaxDouble(pDX, m_dPointLon, -180.0, 180.0);
}
