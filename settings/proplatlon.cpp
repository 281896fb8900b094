#include "settings/proplatlon.h"

#include "common/refpointstore.h"
#include "common/uiservices.h"
#include "geo/coordinates.h"
#include "settings/dataexchange.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

CPropLatLon::CPropLatLon() : CPropertyPage(QStringLiteral("Home pos"))
{
    m_cbRefPoints = new QComboBox(this);
    m_cbRefPoints->setObjectName(QStringLiteral("refPoints"));
    m_cbRefPoints->setMaxVisibleItems(12);
    // Sized by a name's usual length, not by measuring every name: a
    // profile may hold a hundred thousand points.
    m_cbRefPoints->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbRefPoints->setMinimumContentsLength(24);
    m_editLat = new QLineEdit(this);
    m_editLon = new QLineEdit(this);
    m_editLat->setObjectName(QStringLiteral("homeLat"));
    m_editLon->setObjectName(QStringLiteral("homeLon"));
    for (QLineEdit* edit : {m_editLat, m_editLon})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_bTyped = true; });
    auto* note = new QLabel(QStringLiteral("Pick a reference point, or type a position such as "
                                           "S 35.2809 or S 35\u00B0 16.854."),
                            this);
    note->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Home Position"), this), 0, 0, 1, 2);
    grid->addWidget(m_cbRefPoints, 1, 0, 1, 2);
    grid->setRowMinimumHeight(2, fontMetrics().height() / 2);
    grid->addWidget(new QLabel(QStringLiteral("Latitude"), this), 3, 0);
    grid->addWidget(m_editLat, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Longitude"), this), 4, 0);
    grid->addWidget(m_editLon, 4, 1);
    grid->addWidget(note, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);

    // Only the user's pick counts; filling the list selects without it.
    connect(m_cbRefPoints, &QComboBox::activated, this, &CPropLatLon::OnRefPointChange);
}

namespace {

// Saving a typed field: either notation, the field named when it is refused.
void ExchangeTypedCoordinate(CDataExchange* pDX, QLineEdit* pEdit, double& value, bool bIsLongitude)
{
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(pEdit);
    if (ParseTypedCoordinate(pEdit->text(), bIsLongitude, value))
        return;
    UiServices().ShowMessage(
        bIsLongitude ? QStringLiteral("Longitude: \"%1\" is not a longitude. Type one such as "
                                      "E 149.1300 or E 149\u00B0 07.800.")
                           .arg(pEdit->text())
                     : QStringLiteral("Latitude: \"%1\" is not a latitude. Type one such as "
                                      "S 35.2809 or S 35\u00B0 16.854.")
                           .arg(pEdit->text()));
    pDX->Fail();
}

} // namespace

void CPropLatLon::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBString(pDX, m_cbRefPoints, m_strRefPoint);
    if (pDX->m_bSaveAndValidate && m_bTyped) {
        ExchangeTypedCoordinate(pDX, m_editLat, m_dHomeLat, false);
        ExchangeTypedCoordinate(pDX, m_editLon, m_dHomeLon, true);
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        // The fields show the chosen point's stored values: those are
        // checked, not a rounded text of them read back.
        pDX->PrepareCtrl(m_editLat);
        DDV_MinMaxDouble(pDX, m_dHomeLat, -90.0, 90.0);
        pDX->PrepareCtrl(m_editLon);
        DDV_MinMaxDouble(pDX, m_dHomeLon, -180.0, 180.0);
        return;
    }
    DDX_Coordinate(pDX, m_editLat, m_dHomeLat, false);
    DDX_Coordinate(pDX, m_editLon, m_dHomeLon, true);
}

QString CPropLatLon::HomePointName() const
{
    return m_bTyped ? QString::fromLatin1(kTypedHomeName) : m_strRefPoint;
}

bool CPropLatLon::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    FillRefPointList();
    m_strShownRefPoint =
        m_cbRefPoints->currentIndex() >= 0 ? m_cbRefPoints->currentText() : QString();
    // The sheet opens on this page ready to pick or type, not on its OK
    // button, where a space would close it.
    m_cbRefPoints->setFocus(Qt::OtherFocusReason);
    return true;
}

void CPropLatLon::FillRefPointList()
{
    AddSortedItems(m_cbRefPoints, EnumRefPoints());
    const QSignalBlocker blocker(m_cbRefPoints);
    SelectComboItem(m_cbRefPoints, ReadHomePointName());
}

void CPropLatLon::ReadChosenPoint()
{
    if (m_strRefPoint.isEmpty()) {
        m_dHomeLat = 0.0;
        m_dHomeLon = 0.0;
        return;
    }
    ReadRefPoint(m_strRefPoint, m_dHomeLat, m_dHomeLon);
}

void CPropLatLon::OnRefPointChange()
{
    // A picked point replaces what was typed.
    m_bTyped = false;
    UpdateData(true);
    if (RefPointExists(m_strRefPoint))
        ReadChosenPoint();
    UpdateData(false);
}

void CPropLatLon::OnRefPointsChanged()
{
    if (!IsInitialised())
        return;
    {
        const QSignalBlocker blocker(m_cbRefPoints);
        m_cbRefPoints->clear();
    }
    FillRefPointList();
    // The name picked here must still name a stored point, or OK would make
    // a vanished point home; otherwise the reloaded list's choice (the
    // stored home, which follows a rename) is taken, with its coordinates.
    if (m_cbRefPoints->findText(m_strRefPoint, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        m_strRefPoint =
            m_cbRefPoints->currentIndex() >= 0 ? m_cbRefPoints->currentText() : QString();
    // What the user typed stays in the fields.
    if (!m_bTyped)
        ReadChosenPoint();
    UpdateData(false);
}
