#pragma once
// The bar above the list that picks the shown rows: a search text, a kind
// and two check boxes. It only says what the user asked for; the list does
// the filtering.

#include "list/rowfilter.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit CFilterBar(QWidget* parent = nullptr);

    // The drop-down offers "All" and each of `kinds` (ascending, no repeats),
    // with its icon from `icons` (by kind; none outside) and its name. A
    // chosen kind that is no longer offered falls back to "All".
    void SetKinds(const std::vector<int>& kinds, const QVector<QPixmap>* icons);

    CRowFilter Filter() const;

    QLineEdit* TextField() const { return m_pText; }
    QComboBox* KindBox() const { return m_pKind; }
    QCheckBox* HideFoundBox() const { return m_pHideFound; }
    QCheckBox* HideUnavailableBox() const { return m_pHideUnavailable; }

public slots:
    // Puts the focus into the search text with the text selected.
    void FocusText();

signals:
    void filterChanged(const CRowFilter& filter);
    // The user wants to go on in the list: `key` is Qt::Key_Down, the Enter
    // or Return key, or Qt::Key_Escape (Esc on no text).
    void listRequested(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EmitChanged();

    QLineEdit* m_pText;
    QComboBox* m_pKind;
    QCheckBox* m_pHideFound;
    QCheckBox* m_pHideUnavailable;
};
