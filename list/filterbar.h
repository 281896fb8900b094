#pragma once
// The bar above the list that picks the shown rows: a search text, the
// kinds, two check boxes and the More part. It only says what the user asked for; the list does
// the filtering.

#include "document/tracks.h"
#include "list/rowfilter.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QToolButton;

class CFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit CFilterBar(QWidget* parent = nullptr);

    // The kind button's list offers "All" and each of `kinds` (ascending, no
    // repeats) to check, with its icon from `icons` (by kind; none outside)
    // and its name. A checked kind that is no longer offered is unchecked;
    // none left checked is "All".
    void SetKinds(const std::vector<int>& kinds, const QVector<QPixmap>* icons);

    CRowFilter Filter() const;

    // The tracks and routes of the open files, for "Within R of route".
    void SetTrackLines(std::vector<CTrackLine> lines);
    // The lines of the route file chosen in the bar; empty for none.
    const std::vector<CTrackLine>& RouteFileLines() const { return m_routeFileLines; }
    // Reads the lines of `path` as the route file; a file that cannot be
    // read shows a message naming it and changes nothing.
    bool LoadRouteFile(const QString& path);
    // The selected waypoint's position, for "Within R of" it; invalid when
    // nothing is selected.
    void SetSelectedPoint(bool bValid, double dLat, double dLon);

    // Every value of the bar as a text ("key=value" lines), for a saved
    // filter set, and back; keys it does not know and bad values are
    // ignored, keys it lacks take their defaults. A route file that can no
    // longer be read leaves no route.
    QString StateText() const;
    void SetStateText(const QString& text);

    // The "More" toggle and the part it shows.
    QToolButton* MoreButton() const { return m_pMoreButton; }
    QWidget* MorePanel() const { return m_pMore; }

    QLineEdit* TextField() const { return m_pText; }
    // The kind button and its list: "All", then one checkable entry a kind
    // (its number as the action's data).
    QToolButton* KindButton() const { return m_pKind; }
    QMenu* KindMenu() const;
    QCheckBox* HideFoundBox() const { return m_pHideFound; }
    QCheckBox* HideUnavailableBox() const { return m_pHideUnavailable; }

public slots:
    // Puts the focus into the search text with the text selected.
    void FocusText();

signals:
    void filterChanged(const CRowFilter& filter);
    // Another route file was chosen: the map draws its lines.
    void routeFileChanged();
    // The user wants to go on in the list: `key` is Qt::Key_Down, the Enter
    // or Return key, or Qt::Key_Escape (Esc on no text).
    void listRequested(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EmitChanged();
    QWidget* MakeMorePanel();
    std::vector<int> CheckedKinds() const;
    // The button's text, icon and tip for the checked kinds.
    void ShowCheckedKinds();
    // Any value of the More part differs from its default.
    bool HasMoreValues() const;
    // The route index for the current lines and radius, made again only
    // when either changes.
    std::shared_ptr<const CRouteIndex> RouteIndex(double radius) const;
    double RadiusMetres(const QLineEdit* edit) const;

    QLineEdit* m_pText;
    QToolButton* m_pKind;
    QAction* m_pAllKinds = nullptr;
    QCheckBox* m_pHideFound;
    QCheckBox* m_pHideUnavailable;
    QCheckBox* m_pOnlyChanges;
    QToolButton* m_pMoreButton = nullptr;
    QWidget* m_pMore = nullptr;
    QDoubleSpinBox* m_pDifficulty[2] = {};
    QDoubleSpinBox* m_pTerrain[2] = {};
    std::vector<QCheckBox*> m_sizes;
    QLineEdit* m_pOwner = nullptr;
    QLineEdit* m_pPlacedAfter = nullptr;
    QLineEdit* m_pPlacedBefore = nullptr;
    QLineEdit* m_pLastFoundBefore = nullptr;
    QCheckBox* m_pCorrected = nullptr;
    QCheckBox* m_pFlagged = nullptr;
    QComboBox* m_pNear = nullptr;
    QLineEdit* m_pNearPosition = nullptr;
    QLineEdit* m_pNearRadius = nullptr;
    QComboBox* m_pRoute = nullptr;
    QLineEdit* m_pRouteRadius = nullptr;
    std::vector<CTrackLine> m_trackLines;
    std::vector<CTrackLine> m_routeFileLines;
    QString m_strRouteFile;
    bool m_bSelected = false;
    double m_dSelectedLat = 0, m_dSelectedLon = 0;
    mutable std::shared_ptr<const CRouteIndex> m_pRouteIndex;
    mutable const void* m_pIndexedLines = nullptr;
    mutable int m_nIndexedSerial = -1;
    int m_nLinesSerial = 0;
};
