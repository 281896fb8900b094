#pragma once
// Data exchange between a dialog's controls and its members, in either
// direction, as each dialog's DoDataExchange lists it. Saving (controls to
// members) also validates: the first routine that fails shows its message,
// puts the focus on its control and marks the exchange failed, after which
// every further routine of the same exchange does nothing, so the members
// after the failing one keep their values and the dialog stays open.

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

class CDataExchange
{
public:
    // `bSaveAndValidate` true: controls to members; false: members to controls.
    explicit CDataExchange(bool bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate) {}

    // Records the control the next routine works on; it gets the focus if the
    // exchange fails before another control is prepared.
    void PrepareCtrl(QWidget* pCtrl) { m_pLastCtrl = pCtrl; }
    // Shows nothing; focuses the last prepared control (selecting an edit
    // field's text) and fails the exchange.
    void Fail();
    bool Failed() const { return m_bFailed; }

    const bool m_bSaveAndValidate;

private:
    QWidget* m_pLastCtrl = nullptr;
    bool m_bFailed = false;
};

// The edit field's whole text.
void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, QString& value);
// Saving: refuses a text longer than `nChars` characters. Loading: lets the
// field take `nChars` characters, or more when the text shown is already
// longer, so that loading never cuts a value.
void DDV_MaxChars(CDataExchange* pDX, QLineEdit* pEdit, const QString& value, int nChars);

// A coordinate field in the current notation (g_nCoord, read at each call).
// Saving reads at most 31 characters and parses them; a text that does not
// parse fails the exchange with a message naming the expected form, and the
// value keeps its old content. Loading writes the coordinate without the
// degree sign, and only when the text differs from the field's, so an
// unchanged field does not flicker. In a notation that has no text form the
// field is empty: an editable field then fails with a message asking for a
// notation, a read-only one keeps its value.
void DDX_Coordinate(CDataExchange* pDX, QLineEdit* pEdit, double& value, bool bIsLongitude);
// Saving: fails unless dMin <= value <= dMax, naming the range. The control is
// the one the preceding routine prepared.
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double dMin, double dMax);

// A check box's state: true when it is checked.
void DDX_Check(CDataExchange* pDX, QCheckBox* pCheck, bool& value);

// A radio group as the index of its checked button, -1 when none is checked.
// Loading an index outside the group clears every button.
void DDX_Radio(CDataExchange* pDX, const QList<QRadioButton*>& group, int& value);

// A drop-down list's chosen item text ("" when none). Loading selects the item
// of exactly that text, else the first item that begins with it ignoring
// case, and leaves the selection alone when none does; loading "" clears the
// selection.
void DDX_CBString(CDataExchange* pDX, QComboBox* pCombo, QString& value);

// The selection rule of DDX_CBString loading: returns the chosen index, or -1
// when no item fits (the combo box is then unchanged).
int SelectComboItem(QComboBox* pCombo, const QString& text);
// Where `text` goes among `items`, which are sorted ignoring case (ties in
// case-sensitive order), so that they stay sorted; after equal items.
int SortedPosition(const QStringList& items, const QString& text);
// Inserts `text` at its sorted place without selecting anything or
// notifying anyone.
void AddSortedItem(QComboBox* pCombo, const QString& text);
// `items` (already in that order) with `texts` put in as AddSortedItem puts
// them, one after the other, would: sorted once, then merged, so that adding
// thousands costs no more than sorting them. `nIndex`, an index into `items`
// or -1, is moved along to the same item.
QStringList MergeSorted(const QStringList& items, QStringList texts, int& nIndex);
// AddSortedItem for every text of `texts`, in one go.
void AddSortedItems(QComboBox* pCombo, const QStringList& texts);
