#include "settings/dataexchange.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "geo/coordinates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The field reads no further than this, so a long paste cannot reach the
// parser.
constexpr int kCoordinateChars = 31;
// The flicker check compares against what a 256-character buffer holds.
constexpr int kCompareBuffer = 256;

QString CoordinateFormHint(bool bIsLongitude)
{
    switch (g_nCoord) {
    case 0:
        return bIsLongitude
                   ? QStringLiteral("Enter the longitude in decimal degrees, such as E 4.90000.")
                   : QStringLiteral("Enter the latitude in decimal degrees, such as N 52.12346.");
    case 1:
        return bIsLongitude
                   ? QStringLiteral(
                         "Enter the longitude in degrees and minutes, such as E 4 54.000.")
                   : QStringLiteral(
                         "Enter the latitude in degrees and minutes, such as N 52 30.000.");
    default:
        return QStringLiteral("Choose a coordinate notation on the \"Units\" page first.");
    }
}

// Sets the text unless the field already shows it; a text longer than the
// compare buffer is always set.
void SetTextIfChanged(QLineEdit* pEdit, const QString& text)
{
    const QString old = pEdit->text().left(kCompareBuffer - 1);
    if (text.size() > kCompareBuffer || old.size() != text.size() || old != text)
        pEdit->setText(text);
}

} // namespace

void CDataExchange::Fail()
{
    m_bFailed = true;
    if (!m_bSaveAndValidate || !m_pLastCtrl)
        return;
    m_pLastCtrl->setFocus(Qt::OtherFocusReason);
    if (auto* pEdit = qobject_cast<QLineEdit*>(m_pLastCtrl))
        pEdit->selectAll();
}

void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, QString& value)
{
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(pEdit);
    if (pDX->m_bSaveAndValidate) {
        value = pEdit->text();
        return;
    }
    // A field limited earlier must still show the whole value.
    if (value.size() > pEdit->maxLength())
        pEdit->setMaxLength(int(value.size()));
    pEdit->setText(value);
}

void DDV_MaxChars(CDataExchange* pDX, QLineEdit* pEdit, const QString& value, int nChars)
{
    if (pDX->Failed())
        return;
    if (!pDX->m_bSaveAndValidate) {
        pEdit->setMaxLength(qMax(nChars, int(pEdit->text().size())));
        return;
    }
    if (value.size() > nChars) {
        UiServices().ShowMessage(CFormat("Enter no more than %d characters.", nChars));
        pDX->Fail();
    }
}

void DDX_Coordinate(CDataExchange* pDX, QLineEdit* pEdit, double& value, bool bIsLongitude)
{
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(pEdit);
    const int notation = g_nCoord;
    if (!pDX->m_bSaveAndValidate) {
        SetTextIfChanged(pEdit, FormatCoordinate(value, notation, bIsLongitude, false));
        return;
    }
    // Without a notation the field shows nothing; a field the user cannot
    // edit must not hold the dialog on a text nobody can correct.
    if (notation != 0 && notation != 1 && pEdit->isReadOnly())
        return;
    double parsed = 0;
    if (!ParseCoordinate(QStringView(pEdit->text()).left(kCoordinateChars), notation, parsed)) {
        UiServices().ShowMessage(CoordinateFormHint(bIsLongitude));
        pDX->Fail();
        return;
    }
    value = parsed;
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double dMin, double dMax)
{
    if (pDX->Failed() || !pDX->m_bSaveAndValidate)
        return;
    if (value < dMin || value > dMax) {
        UiServices().ShowMessage(CFormat("Enter a value between %g and %g.", dMin, dMax));
        pDX->Fail();
    }
}

void DDX_Check(CDataExchange* pDX, QCheckBox* pCheck, bool& value)
{
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(pCheck);
    if (pDX->m_bSaveAndValidate)
        value = pCheck->isChecked();
    else
        pCheck->setChecked(value);
}

void DDX_Radio(CDataExchange* pDX, const QList<QRadioButton*>& group, int& value)
{
    if (pDX->Failed() || group.isEmpty())
        return;
    pDX->PrepareCtrl(group.front());
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (int i = 0; i < group.size(); ++i) {
            if (group[i]->isChecked()) {
                value = i;
                break;
            }
        }
        return;
    }
    for (int i = 0; i < group.size(); ++i) {
        // Auto-exclusive buttons refuse to clear the checked one of their
        // group, which "none selected" needs.
        const bool exclusive = group[i]->autoExclusive();
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(i == value);
        group[i]->setAutoExclusive(exclusive);
    }
}

int SelectComboItem(QComboBox* pCombo, const QString& text)
{
    int found = pCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found < 0) {
        for (int i = 0; i < pCombo->count(); ++i) {
            if (pCombo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0)
        pCombo->setCurrentIndex(found);
    return found;
}

void DDX_CBString(CDataExchange* pDX, QComboBox* pCombo, QString& value)
{
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(pCombo);
    if (pDX->m_bSaveAndValidate) {
        value = pCombo->currentIndex() >= 0 ? pCombo->currentText() : QString();
        return;
    }
    // Nothing chosen stays nothing chosen; every item would begin with "".
    const QSignalBlocker blocker(pCombo);
    if (value.isEmpty())
        pCombo->setCurrentIndex(-1);
    else
        SelectComboItem(pCombo, value);
}

int SortedPosition(const QStringList& items, const QString& text)
{
    int i = 0;
    while (i < items.size()) {
        const int c = QString::compare(items[i], text, Qt::CaseInsensitive);
        if (c > 0 || (c == 0 && QString::compare(items[i], text, Qt::CaseSensitive) > 0))
            break;
        ++i;
    }
    return i;
}

namespace {
// The order SortedPosition keeps: letter case ignored, then minding it.
bool SortsBefore(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c < 0 || (c == 0 && QString::compare(a, b, Qt::CaseSensitive) < 0);
}
} // namespace

QStringList MergeSorted(const QStringList& items, QStringList texts, int& nIndex)
{
    // One by one, each text goes after every item and earlier text that does
    // not sort after it: a stable sort of the texts, then a merge that puts
    // the items first among equals, gives the same list.
    std::stable_sort(texts.begin(), texts.end(), SortsBefore);
    QStringList merged;
    merged.reserve(items.size() + texts.size());
    int newIndex = -1;
    qsizetype i = 0, t = 0;
    while (i < items.size() || t < texts.size()) {
        if (i < items.size() && (t == texts.size() || !SortsBefore(texts[t], items[i]))) {
            if (i == nIndex)
                newIndex = int(merged.size());
            merged << items[i++];
        } else {
            merged << texts[t++];
        }
    }
    nIndex = newIndex;
    return merged;
}

void AddSortedItems(QComboBox* pCombo, const QStringList& texts)
{
    QStringList items;
    for (int i = 0; i < pCombo->count(); ++i)
        items << pCombo->itemText(i);
    int current = pCombo->currentIndex();
    const QStringList merged = MergeSorted(items, texts, current);
    const QSignalBlocker blocker(pCombo);
    pCombo->clear();
    pCombo->addItems(merged);
    pCombo->setCurrentIndex(current);
}

void AddSortedItem(QComboBox* pCombo, const QString& text)
{
    QStringList items;
    for (int i = 0; i < pCombo->count(); ++i)
        items << pCombo->itemText(i);
    const QSignalBlocker blocker(pCombo);
    const int current = pCombo->currentIndex();
    const int at = SortedPosition(items, text);
    pCombo->insertItem(at, text);
    // An empty combo box selects the first item it is given; the choice
    // stays with whoever had it.
    pCombo->setCurrentIndex(current < 0 ? -1 : (current >= at ? current + 1 : current));
}
