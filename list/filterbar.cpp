/*
 * Builds the controls above the list and turns their state into one CRowFilter value, which is
 * sent on with filterChanged. Every edit takes the same path: a control's signal calls
 * EmitChanged, and that calls Filter, which reads all the controls afresh. StateText and
 * SetStateText write the same state as text and restore it with a single signal at the end. The
 * checked kinds live only in the menu's actions, so whoever changes them calls ShowCheckedKinds to
 * bring the button into line. The two track lists share a serial number that tells RouteIndex when
 * its cached index is out of date.
 */
#include "list/filterbar.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "geo/coordinates.h"
#include "geo/routeindex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A list of check marks that stays open while the user checks entries, by
// click or by Space; Enter checks and closes, as Esc closes.
class CCheckMenu : public QMenu
{
public:
    using QMenu::QMenu;

protected:
    // Triggering the action here and not passing the release on is what keeps the menu open, since
    // QMenu closes after it has activated an entry itself. Releases on the separator, beside the
    // entries or with another button still take QMenu's usual course.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QAction* action = actionAt(event->position().toPoint());
        if (action && action->isCheckable() && action->isEnabled() &&
            event->button() == Qt::LeftButton) {
            action->trigger();
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }
    // Only Space on a checkable entry is taken over. Arrows, Enter and Esc reach QMenu, so Enter
    // still triggers the entry and closes.
    void keyPressEvent(QKeyEvent* event) override
    {
        QAction* action = activeAction();
        if (event->key() == Qt::Key_Space && action && action->isCheckable() &&
            action->isEnabled()) {
            action->trigger();
            return;
        }
        QMenu::keyPressEvent(event);
    }
};

// The kind's icon for its entry, with a tick in its corner when checked:
// styles show a checked entry with an icon by a frame alone, easily missed.
QIcon CheckableKindIcon(const QPixmap& pixmap)
{
    QIcon icon(pixmap);
    // The pixmap is shared until it is painted on; the painter then detaches this copy, so the
    // icon's unchecked state keeps the plain picture.
    QPixmap checked = pixmap;
    QPainter painter(&checked);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter works in logical units, so the device size is divided by the pixel ratio first.
    // A pixmap 32 pixels wide at ratio 2 counts as 16, which gives a badge of 9.6 units starting
    // 6.4 from the left. Below 10 units the minimum of 6 takes over.
    const qreal side = std::max(6.0, checked.width() / checked.devicePixelRatio() * 0.6);
    const QRectF badge(checked.width() / checked.devicePixelRatio() - side,
                       checked.height() / checked.devicePixelRatio() - side, side, side);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0x1e, 0x8e, 0x3e));
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(
        QPen(Qt::white, std::max(1.5, side / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF tick[] = {badge.topLeft() + QPointF(side * 0.25, side * 0.52),
                            badge.topLeft() + QPointF(side * 0.43, side * 0.7),
                            badge.topLeft() + QPointF(side * 0.75, side * 0.32)};
    painter.drawPolyline(tick, 3);
    painter.end();
    // The ticked picture is added for the On state only, both normal and under the highlight.
    // ShowCheckedKinds asks for the Off state to get the picture without the tick.
    icon.addPixmap(checked, QIcon::Normal, QIcon::On);
    icon.addPixmap(checked, QIcon::Active, QIcon::On);
    return icon;
}

} // namespace

// The order matters: all controls, the More part and the "All" entry are made first and the change
// signals connected last, because EmitChanged reads every control through Filter and would meet
// null pointers in a half-built bar.
CFilterBar::CFilterBar(QWidget* parent)
    : QWidget(parent), m_pText(new QLineEdit(this)), m_pKind(new QToolButton(this)),
      m_pHideFound(new QCheckBox(QStringLiteral("Hide found"), this)),
      m_pHideUnavailable(new QCheckBox(QStringLiteral("Hide unavailable"), this)),
      m_pOnlyChanges(new QCheckBox(QStringLiteral("Only changes"), this))
{
    setObjectName(QStringLiteral("filterBar"));
    m_pText->setObjectName(QStringLiteral("filterText"));
    // Short enough to show whole beside the kind button and the map.
    m_pText->setPlaceholderText(QStringLiteral("Name or description"));
    m_pText->setToolTip(QStringLiteral("Find by name or description (Ctrl+F)"));
    m_pText->setClearButtonEnabled(true);
    // Key presses in the search text pass through eventFilter first, which takes Esc, Down and
    // Enter before the line edit sees them.
    m_pText->installEventFilter(this);
    m_pKind->setObjectName(QStringLiteral("filterKind"));
    m_pKind->setPopupMode(QToolButton::InstantPopup);
    m_pKind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button is the menu's parent, so the menu is deleted with it. KindMenu and all that use
    // it rely on a menu being set here before the first SetKinds.
    m_pKind->setMenu(new CCheckMenu(m_pKind));
    // Wide enough for most kind names; the list shows the longer ones whole.
    m_pKind->setMinimumWidth(m_pKind->fontMetrics().averageCharWidth() * 12 + 40);
    m_pKind->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pHideFound->setObjectName(QStringLiteral("hideFound"));
    m_pHideUnavailable->setObjectName(QStringLiteral("hideUnavailable"));
    m_pOnlyChanges->setObjectName(QStringLiteral("onlyChanges"));
    m_pOnlyChanges->setToolTip(
        QStringLiteral("Only the caches that changed since the previous open of their query"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(4, 4, 4, 4);
    outer->addLayout(layout);
    auto* label = new QLabel(QStringLiteral("F&ind:"), this);
    label->setBuddy(m_pText);
    layout->addWidget(label);
    layout->addWidget(m_pText, 3);
    auto* kindLabel = new QLabel(QStringLiteral("&Kind:"), this);
    kindLabel->setBuddy(m_pKind);
    layout->addWidget(kindLabel);
    layout->addWidget(m_pKind);
    layout->addWidget(m_pHideFound);
    layout->addWidget(m_pHideUnavailable);
    layout->addWidget(m_pOnlyChanges);
    m_pMoreButton = new QToolButton(this);
    m_pMoreButton->setObjectName(QStringLiteral("filterMore"));
    m_pMoreButton->setText(QStringLiteral("More"));
    m_pMoreButton->setCheckable(true);
    m_pMoreButton->setToolTip(QStringLiteral("More filters: difficulty, terrain, size, type, "
                                             "owner, dates, near a point, along a route"));
    layout->addWidget(m_pMoreButton);
    outer->addWidget(MakeMorePanel());
    // The toggle starts unchecked, so the panel is hidden by hand here; from then on the toggled
    // signal keeps the two in step.
    m_pMore->setVisible(false);
    SetKinds({}, nullptr);
    connect(m_pMoreButton, &QToolButton::toggled, m_pMore, &QWidget::setVisible);

    connect(m_pText, &QLineEdit::textChanged, this, &CFilterBar::EmitChanged);
    connect(m_pHideFound, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
    connect(m_pHideUnavailable, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
    connect(m_pOnlyChanges, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
}

namespace {

// The ends 1 and 5 double as "no bound": CRowFilter::HasMore counts a range as set only when it is
// narrower, and a waypoint without a rating passes only while the range is the whole 1 to 5.
// Changing the range here would need the same change there.
QDoubleSpinBox* RatingBox(double value, const QString& name, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(1, 5);
    box->setSingleStep(0.5);
    box->setDecimals(1);
    box->setValue(value);
    return box;
}

// The length limit is the exact length ParseDay asks for; a shorter text gives 0, which is no
// bound. The width is measured on a sample one digit longer than a day, to leave some room.
QLineEdit* DayEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    edit->setMaxLength(10);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-000")) + 12);
    return edit;
}

// The buddy takes the focus when the letter marked by & in the text is pressed with Alt, so the
// letters must differ within the window.
QLabel* Buddy(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Makes the controls row by row and stores them in the members that Filter, StateText and
// SetStateText read. Each control gets its starting value before its signal is connected, so
// building the panel sends no changes.
QWidget* CFilterBar::MakeMorePanel()
{
    m_pMore = new QWidget(this);
    m_pMore->setObjectName(QStringLiteral("filterMorePanel"));
    // Narrow rows, so that the list keeps its room beside the map.
    auto* rows = new QVBoxLayout(m_pMore);
    rows->setContentsMargins(4, 0, 4, 4);
    rows->setSpacing(2);
    const auto row = [&] {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        rows->addLayout(line);
        return line;
    };

    // Index 0 is the lower end and index 1 the upper, here and for the terrain; the range texts of
    // a saved set are written in the same order.
    m_pDifficulty[0] = RatingBox(1, QStringLiteral("difficultyFrom"), m_pMore);
    m_pDifficulty[1] = RatingBox(5, QStringLiteral("difficultyTo"), m_pMore);
    m_pTerrain[0] = RatingBox(1, QStringLiteral("terrainFrom"), m_pMore);
    m_pTerrain[1] = RatingBox(5, QStringLiteral("terrainTo"), m_pMore);
    QHBoxLayout* ratings = row();
    ratings->addWidget(Buddy(QStringLiteral("&D"), m_pDifficulty[0], m_pMore));
    ratings->addWidget(m_pDifficulty[0]);
    ratings->addWidget(new QLabel(QStringLiteral("to"), m_pMore));
    ratings->addWidget(m_pDifficulty[1]);
    ratings->addSpacing(8);
    // T's letter is the Tools menu's.
    ratings->addWidget(new QLabel(QStringLiteral("T"), m_pMore));
    ratings->addWidget(m_pTerrain[0]);
    ratings->addWidget(new QLabel(QStringLiteral("to"), m_pMore));
    ratings->addWidget(m_pTerrain[1]);
    ratings->addStretch(1);
    for (QDoubleSpinBox* box : {m_pDifficulty[0], m_pDifficulty[1], m_pTerrain[0], m_pTerrain[1]})
        connect(box, &QDoubleSpinBox::valueChanged, this, &CFilterBar::EmitChanged);

    QHBoxLayout* sizes = row();
    // A box's place in m_sizes is also its bit in the filter and in the saved text: the box at
    // index 3 stands for 1 << 3 = 8. The order must therefore stay that of the size numbers.
    for (int size = 0; size < kSizeCount; ++size) {
        auto* box = new QCheckBox(SizeName(size), m_pMore);
        box->setObjectName(QStringLiteral("size") + SizeName(size).remove(u' '));
        // Checked before the connection is made: the toggle would otherwise run Filter while the
        // owner and day fields are still null.
        box->setChecked(true);
        m_sizes.push_back(box);
        sizes->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
    }
    sizes->addStretch(1);

    m_pOwner = new QLineEdit(m_pMore);
    m_pOwner->setObjectName(QStringLiteral("filterOwner"));
    m_pOwner->setPlaceholderText(QStringLiteral("Owner or placed by"));
    m_pOwner->setClearButtonEnabled(true);
    m_pCorrected = new QCheckBox(QStringLiteral("Has corre&cted coordinates"), m_pMore);
    m_pCorrected->setObjectName(QStringLiteral("filterCorrected"));
    m_pFlagged = new QCheckBox(QStringLiteral("Fla&gged"), m_pMore);
    m_pFlagged->setObjectName(QStringLiteral("filterFlagged"));
    QHBoxLayout* owner = row();
    owner->addWidget(Buddy(QStringLiteral("&Owner:"), m_pOwner, m_pMore));
    owner->addWidget(m_pOwner, 1);
    owner->addWidget(m_pCorrected);
    owner->addWidget(m_pFlagged);
    connect(m_pCorrected, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
    connect(m_pFlagged, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);

    m_pPlacedAfter = DayEdit(QStringLiteral("placedAfter"), m_pMore);
    m_pPlacedBefore = DayEdit(QStringLiteral("placedBefore"), m_pMore);
    m_pLastFoundBefore = DayEdit(QStringLiteral("lastFoundBefore"), m_pMore);
    QHBoxLayout* days = row();
    days->addWidget(Buddy(QStringLiteral("Placed &after"), m_pPlacedAfter, m_pMore));
    days->addWidget(m_pPlacedAfter);
    days->addWidget(Buddy(QStringLiteral("b&efore"), m_pPlacedBefore, m_pMore));
    days->addWidget(m_pPlacedBefore);
    days->addSpacing(8);
    days->addWidget(Buddy(QStringLiteral("&Last found before"), m_pLastFoundBefore, m_pMore));
    days->addWidget(m_pLastFoundBefore);
    days->addStretch(1);
    for (QLineEdit* edit : {m_pOwner, m_pPlacedAfter, m_pPlacedBefore, m_pLastFoundBefore})
        connect(edit, &QLineEdit::textChanged, this, &CFilterBar::EmitChanged);

    // Near a point, along a route: each "within R of" something.
    m_pNear = new QComboBox(m_pMore);
    m_pNear->setObjectName(QStringLiteral("filterNear"));
    m_pNear->setToolTip(QStringLiteral("Show only what lies within R of a point"));
    // The positions carry meaning: Filter treats 0 as off, 1 as home, 2 as the selected waypoint
    // and 3 as the typed position, SetSelectedPoint tests for 2, and saved sets hold the number.
    // Inserting an entry in the middle would change what existing sets mean.
    m_pNear->addItems({QStringLiteral("Anywhere"), QStringLiteral("Home"),
                       QStringLiteral("Selected waypoint"), QStringLiteral("Position")});
    m_pNearPosition = new QLineEdit(m_pMore);
    m_pNearPosition->setObjectName(QStringLiteral("filterNearPosition"));
    m_pNearPosition->setPlaceholderText(QStringLiteral("N 50 05.123, E 14 25.456"));
    m_pNearRadius = new QLineEdit(m_pMore);
    m_pNearRadius->setObjectName(QStringLiteral("filterNearRadius"));
    m_pNearRadius->setPlaceholderText(QStringLiteral("R: 2 km"));
    m_pNearRadius->setFixedWidth(80);
    QHBoxLayout* near = row();
    near->addWidget(Buddy(QStringLiteral("&Near:"), m_pNear, m_pMore));
    near->addWidget(m_pNear);
    near->addWidget(m_pNearPosition, 1);
    near->addWidget(m_pNearRadius);
    m_pRoute = new QComboBox(m_pMore);
    m_pRoute->setObjectName(QStringLiteral("filterRoute"));
    m_pRoute->setToolTip(QStringLiteral("Show only what lies within R of tracks and routes"));
    // Positions count here too: 1 takes m_trackLines, 2 takes m_routeFileLines, and the number
    // goes into saved sets.
    m_pRoute->addItems({QStringLiteral("No route"), QStringLiteral("Open files' tracks"),
                        QStringLiteral("Route file")});
    auto* routeFile = new QToolButton(m_pMore);
    routeFile->setObjectName(QStringLiteral("routeFile"));
    routeFile->setText(QStringLiteral("Route file..."));
    m_pRouteRadius = new QLineEdit(m_pMore);
    m_pRouteRadius->setObjectName(QStringLiteral("filterRouteRadius"));
    m_pRouteRadius->setPlaceholderText(QStringLiteral("R: 300 m"));
    m_pRouteRadius->setFixedWidth(80);
    QHBoxLayout* route = row();
    route->addWidget(Buddy(QStringLiteral("&Route:"), m_pRoute, m_pMore));
    route->addWidget(m_pRoute);
    route->addWidget(routeFile);
    route->addStretch(1);
    route->addWidget(m_pRouteRadius);
    // Adding the first item to a combo box already changes its index from -1 to 0, so these
    // connections wait until both boxes are filled and all their fields exist.
    connect(m_pNear, &QComboBox::currentIndexChanged, this, &CFilterBar::EmitChanged);
    connect(m_pRoute, &QComboBox::currentIndexChanged, this, &CFilterBar::EmitChanged);
    for (QLineEdit* edit : {m_pNearPosition, m_pNearRadius, m_pRouteRadius})
        connect(edit, &QLineEdit::textChanged, this, &CFilterBar::EmitChanged);
    // A cancelled dialog gives an empty path and a failed read returns false; both leave the route
    // choice alone. If "Route file" was already chosen, setting the index again sends nothing, and
    // the change sent by LoadRouteFile is the one that updates the list.
    connect(routeFile, &QToolButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Route file"), QString(),
                                         QStringLiteral("GPX files (*.gpx);;All files (*)"));
        if (!path.isEmpty() && LoadRouteFile(path))
            m_pRoute->setCurrentIndex(2);
    });
    return m_pMore;
}

bool CFilterBar::LoadRouteFile(const QString& path)
{
    // Reading goes into a local list, so that a failure leaves the previous route file's lines and
    // path whole.
    std::vector<CTrackLine> lines;
    QString error;
    if (!ReadTrackFile(path, lines, error)) {
        UiServices().ShowMessage(error);
        return false;
    }
    m_routeFileLines = std::move(lines);
    m_strRouteFile = path;
    // Replacing the contents leaves the vector's address the same, so the serial is what tells
    // RouteIndex to build anew. It must be raised before EmitChanged, which may ask for the index
    // at once.
    ++m_nLinesSerial;
    emit routeFileChanged();
    EmitChanged();
    return true;
}

// The line edits' texts are written as typed, even a half-typed day or radius, so the controls
// come back as they were. The selected waypoint's position is not part of the text; only the
// choice to use it is.
QString CFilterBar::StateText() const
{
    QStringList lines;
    const auto put = [&](const char* key, const QString& value) {
        lines << QLatin1StringView(key) + u'=' + value;
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    put("text", m_pText->text());
    // One kind checked is kept as "kind", as the single kind of earlier sets
    // was; "types" holds every checked kind.
    const std::vector<int> kinds = CheckedKinds();
    // With kinds 2 and 5 checked this writes kind=-1 and types=2,5; with kind 2 alone it writes
    // kind=2 and types=2.
    put("kind", CFormat("%d", kinds.size() == 1 ? kinds.front() : -1));
    put("hideFound", flag(m_pHideFound->isChecked()));
    put("hideUnavailable", flag(m_pHideUnavailable->isChecked()));
    put("changes", flag(m_pOnlyChanges->isChecked()));
    put("difficulty", CFormat("%.1f-%.1f", m_pDifficulty[0]->value(), m_pDifficulty[1]->value()));
    put("terrain", CFormat("%.1f-%.1f", m_pTerrain[0]->value(), m_pTerrain[1]->value()));
    // One bit a box: with only the first and third checked the number is 1 + 4 = 5.
    unsigned sizes = 0;
    for (size_t size = 0; size < m_sizes.size(); ++size)
        sizes |= m_sizes[size]->isChecked() ? 1u << size : 0u;
    put("sizes", CFormat("%u", sizes));
    QStringList types;
    for (int kind : kinds)
        types << CFormat("%d", kind);
    put("types", types.join(u','));
    put("owner", m_pOwner->text());
    put("placedAfter", m_pPlacedAfter->text());
    put("placedBefore", m_pPlacedBefore->text());
    put("lastFoundBefore", m_pLastFoundBefore->text());
    put("corrected", flag(m_pCorrected->isChecked()));
    put("flagged", flag(m_pFlagged->isChecked()));
    put("near", CFormat("%d", m_pNear->currentIndex()));
    put("nearPosition", m_pNearPosition->text());
    put("nearRadius", m_pNearRadius->text());
    put("route", CFormat("%d", m_pRoute->currentIndex()));
    put("routeFile", m_strRouteFile);
    put("routeRadius", m_pRouteRadius->text());
    return lines.join(u'\n');
}

void CFilterBar::SetStateText(const QString& text)
{
    QHash<QString, QString> values;
    for (const QString& line : text.split(u'\n')) {
        // Split at the first '=' only, so a search text may itself contain one. Lines without a
        // key are skipped, and of a repeated key the last line counts.
        const qsizetype at = line.indexOf(u'=');
        if (at > 0)
            values.insert(line.left(at), line.mid(at + 1));
    }
    // The whole value must be the number: "2x" leaves pos short of the end and gives the fallback.
    const auto number = [&](const char* key, int fallback) {
        const QString value = values.value(QLatin1StringView(key));
        qsizetype pos = 0;
        int n = 0;
        return ScanInt(value, pos, n) && pos == value.size() ? n : fallback;
    };
    // "1.5-4.0" has its dash at index 3 and splits into 1.5 and 4.0. With no usable dash the full
    // range 1 to 5 stands, and the spin boxes pull values outside their range back to its nearest
    // end.
    const auto range = [&](const char* key, QDoubleSpinBox* const* boxes) {
        const QString value = values.value(QLatin1StringView(key));
        double a = 1, b = 5;
        qsizetype pos = 0;
        const qsizetype dash = value.indexOf(u'-');
        if (dash > 0) {
            ScanDouble(QStringView(value).left(dash), pos, a);
            pos = 0;
            ScanDouble(QStringView(value).mid(dash + 1), pos, b);
        }
        boxes[0]->setValue(a);
        boxes[1]->setValue(b);
    };
    // One change for the whole set, not one per control.
    const QString routeFileBefore = m_strRouteFile;
    {
        // This silences the bar's own signals, not those of its controls: each setter below still
        // runs EmitChanged, but filterChanged and routeFileChanged go nowhere until the block
        // ends.
        const QSignalBlocker blockBar(this);
        m_pText->setText(values.value(QStringLiteral("text")));
        // A single kind shows at most that kind, whatever types a set also
        // holds; without it the types are checked.
        const int kind = number("kind", -1);
        const QStringList types = kind >= 0 ? QStringList{CFormat("%d", kind)}
                                            : values.value(QStringLiteral("types")).split(u',');
        // Only kinds the menu offers at this moment can be checked; others in the set are passed
        // over, and if none is left the bar shows "All". An empty "types" splits into one empty
        // text, which matches no kind number. Since setChecked does not send triggered, the button
        // must be updated by the call that follows.
        for (QAction* action : KindMenu()->actions())
            if (action != m_pAllKinds && action->isCheckable())
                action->setChecked(types.contains(CFormat("%d", action->data().toInt())));
        ShowCheckedKinds();
        m_pHideFound->setChecked(number("hideFound", 0) == 1);
        m_pHideUnavailable->setChecked(number("hideUnavailable", 0) == 1);
        m_pOnlyChanges->setChecked(number("changes", 0) == 1);
        range("difficulty", m_pDifficulty);
        range("terrain", m_pTerrain);
        // A set without sizes gets every box checked, the same as no size filter.
        const unsigned sizes = unsigned(number("sizes", int(kAllSizes)));
        for (size_t size = 0; size < m_sizes.size(); ++size)
            m_sizes[size]->setChecked(sizes & (1u << size));
        m_pOwner->setText(values.value(QStringLiteral("owner")));
        m_pPlacedAfter->setText(values.value(QStringLiteral("placedAfter")));
        m_pPlacedBefore->setText(values.value(QStringLiteral("placedBefore")));
        m_pLastFoundBefore->setText(values.value(QStringLiteral("lastFoundBefore")));
        m_pCorrected->setChecked(number("corrected", 0) == 1);
        m_pFlagged->setChecked(number("flagged", 0) == 1);
        // An index beyond the list is pulled to the nearest entry: 9 becomes 3, the typed
        // position, and -1 becomes 0.
        m_pNear->setCurrentIndex(std::clamp(number("near", 0), 0, m_pNear->count() - 1));
        m_pNearPosition->setText(values.value(QStringLiteral("nearPosition")));
        m_pNearRadius->setText(values.value(QStringLiteral("nearRadius")));
        m_pRouteRadius->setText(values.value(QStringLiteral("routeRadius")));
        // The file is read only when the set uses it and it is not the one already loaded; with
        // any other choice the loaded lines stay. An empty path or a failed read falls back to 0,
        // so index 2 is not set for a file that could not be had.
        int route = std::clamp(number("route", 0), 0, m_pRoute->count() - 1);
        const QString routeFile = values.value(QStringLiteral("routeFile"));
        if (route == 2 && routeFile != m_strRouteFile &&
            (routeFile.isEmpty() || !LoadRouteFile(routeFile)))
            route = 0;
        m_pRoute->setCurrentIndex(route);
    }
    // LoadRouteFile's own signal was blocked above, so it is made up for here, once and only when
    // the path really changed.
    if (m_strRouteFile != routeFileBefore)
        emit routeFileChanged();
    // The More part is opened when the set has something in it, so that no filter works unseen. It
    // is not closed when there is nothing, which leaves the user's choice alone.
    if (HasMoreValues())
        m_pMoreButton->setChecked(true);
    EmitChanged();
}

bool CFilterBar::HasMoreValues() const
{
    // The kinds are chosen in the bar's own row, not in the More part.
    CRowFilter filter = Filter();
    filter.kinds.clear();
    // The two lists are tested by themselves because Filter leaves out a point or route whose
    // radius is missing or unreadable, yet such a choice is still a value to show.
    return filter.HasMore() || m_pNear->currentIndex() > 0 || m_pRoute->currentIndex() > 0;
}

void CFilterBar::SetTrackLines(std::vector<CTrackLine> lines)
{
    m_trackLines = std::move(lines);
    // Raised even when the tracks are not in use, so that switching to them later does not pick up
    // an index made from the old lines. The list is told only if it depends on them now.
    ++m_nLinesSerial;
    if (m_pRoute->currentIndex() == 1)
        EmitChanged();
}

void CFilterBar::SetSelectedPoint(bool bValid, double dLat, double dLon)
{
    m_bSelected = bValid;
    m_dSelectedLat = dLat;
    m_dSelectedLon = dLon;
    // The point is kept in every case, but only the "Selected waypoint" choice makes a new
    // selection change the rows.
    if (m_pNear->currentIndex() == 2)
        EmitChanged();
}

// Gives metres, or -1 for a text that is no positive length, which the callers test with > 0. A
// unit in the text wins over the chosen one: "300 m" is 300 in any units, while "5" is 5000 with
// metric units and about 8047 when g_nMetrics is 1, the mile.
double CFilterBar::RadiusMetres(const QLineEdit* edit) const
{
    // A number alone is in the large unit of the chosen units.
    static const double kLargeUnit[] = {1000.0, 1.0 / (3.280839895013123 * 0.0001893939393939394),
                                        1.0 / 0.0005399999859600004};
    const double unit = g_nMetrics >= 0 && g_nMetrics <= 2 ? kLargeUnit[g_nMetrics] : 1000.0;
    return ParseRadius(edit->text(), unit);
}

// Typing in any field calls Filter, so the index is kept between calls. The address tells the two
// line lists apart, the serial tells their contents apart, and the radius is built into the index.
// A rebuild makes a new object, so filters handed out earlier keep the index they hold.
std::shared_ptr<const CRouteIndex> CFilterBar::RouteIndex(double radius) const
{
    const std::vector<CTrackLine>& lines =
        m_pRoute->currentIndex() == 1 ? m_trackLines : m_routeFileLines;
    if (!m_pRouteIndex || m_pIndexedLines != &lines || m_nIndexedSerial != m_nLinesSerial ||
        m_pRouteIndex->Radius() != radius) {
        m_pRouteIndex = std::make_shared<CRouteIndex>(LinePoints(lines), radius);
        m_pIndexedLines = &lines;
        m_nIndexedSerial = m_nLinesSerial;
    }
    return m_pRouteIndex;
}

QMenu* CFilterBar::KindMenu() const
{
    return m_pKind->menu();
}

// The numbers come in menu order, the order given to SetKinds, which lets SetKinds compare two
// results directly. "All" has to be left out: it carries no number, and its empty data would read
// as kind 0.
std::vector<int> CFilterBar::CheckedKinds() const
{
    std::vector<int> kinds;
    for (QAction* action : KindMenu()->actions())
        if (action != m_pAllKinds && action->isChecked())
            kinds.push_back(action->data().toInt());
    return kinds;
}

void CFilterBar::ShowCheckedKinds()
{
    QStringList names;
    QIcon icon;
    for (QAction* action : KindMenu()->actions())
        if (action != m_pAllKinds && action->isChecked()) {
            names << action->text();
            icon = action->icon();
        }
    // "All" is checked exactly when no kind is. Setting it here sends no triggered signal, so its
    // handler does not run again.
    m_pAllKinds->setChecked(names.isEmpty());
    if (names.size() == 1) {
        m_pKind->setText(names.front());
        m_pKind->setIcon(icon.pixmap(m_pKind->iconSize(), QIcon::Normal, QIcon::Off));
    } else {
        m_pKind->setText(names.isEmpty() ? QStringLiteral("All")
                                         : CFormat("%d types", int(names.size())));
        m_pKind->setIcon(QIcon());
    }
    m_pKind->setToolTip(names.isEmpty()
                            ? QStringLiteral("Show only the checked kinds; All shows every kind")
                            : QStringLiteral("Showing ") + names.join(QStringLiteral(", ")));
}

void CFilterBar::SetKinds(const std::vector<int>& kinds, const QVector<QPixmap>* icons)
{
    // The kinds that occur, the checked ones kept checked.
    const std::vector<int> checked = m_pAllKinds ? CheckedKinds() : std::vector<int>();
    QMenu* menu = KindMenu();
    // Clearing deletes the old actions, m_pAllKinds among them, so the checked kinds have to be
    // read before this and the pointer set again right after.
    menu->clear();
    m_pAllKinds = menu->addAction(QStringLiteral("All"));
    m_pAllKinds->setCheckable(true);
    // The handlers listen to triggered, which a user's click sends and setChecked does not; with
    // toggled, unchecking the kinds one after another would send a change for each.
    connect(m_pAllKinds, &QAction::triggered, this, [this] {
        for (QAction* action : KindMenu()->actions())
            if (action != m_pAllKinds)
                action->setChecked(false);
        // Clicking "All" while it is already checked has just unchecked it; this call checks it
        // again, since no kind is left.
        ShowCheckedKinds();
        EmitChanged();
    });
    menu->addSeparator();
    for (int kind : kinds) {
        QAction* action = menu->addAction(KindName(kind));
        action->setCheckable(true);
        action->setData(kind);
        if (icons && kind >= 0 && kind < icons->size())
            action->setIcon(CheckableKindIcon(icons->at(kind)));
        action->setChecked(std::find(checked.begin(), checked.end(), kind) != checked.end());
        connect(action, &QAction::triggered, this, [this] {
            ShowCheckedKinds();
            EmitChanged();
        });
    }
    ShowCheckedKinds();
    // A change is sent only if a checked kind has gone: with 2 and 5 checked and 2 and 3 now
    // offered, only 2 remains and the filter differs.
    if (CheckedKinds() != checked)
        EmitChanged();
}

CRowFilter CFilterBar::Filter() const
{
    CRowFilter filter;
    filter.strText = m_pText->text();
    // One kind is the designed single kind; several are the list of kinds.
    std::vector<int> kinds = CheckedKinds();
    // With no kind checked, this moves over an empty list and leaves nKind untouched, so the kind
    // does not restrict the rows.
    if (kinds.size() == 1)
        filter.nKind = kinds.front();
    else
        filter.kinds = std::move(kinds);
    filter.bHideFound = m_pHideFound->isChecked();
    filter.bHideUnavailable = m_pHideUnavailable->isChecked();
    filter.bChangesOnly = m_pOnlyChanges->isChecked();
    filter.dDifficultyMin = m_pDifficulty[0]->value();
    filter.dDifficultyMax = m_pDifficulty[1]->value();
    filter.dTerrainMin = m_pTerrain[0]->value();
    filter.dTerrainMax = m_pTerrain[1]->value();
    // Built up from no bits. With any box unchecked a waypoint of unknown size is refused, and
    // with none checked CRowTest refuses every waypoint.
    filter.nSizes = 0;
    for (size_t size = 0; size < m_sizes.size(); ++size)
        if (m_sizes[size]->isChecked())
            filter.nSizes |= 1u << size;
    // Trimmed so that spaces alone do not count as an owner; the search text above is taken as
    // typed.
    filter.strOwner = m_pOwner->text().trimmed();
    // A day not (yet) complete is no bound.
    filter.timePlacedAfter = ParseDay(m_pPlacedAfter->text());
    // In CRowTest a time equal to the "after" bound passes and one equal to a "before" bound
    // fails. A waypoint with no placed time fails either placed bound, while one with no last
    // found time passes the last bound.
    filter.timePlacedBefore = ParseDay(m_pPlacedBefore->text());
    filter.timeLastFoundBefore = ParseDay(m_pLastFoundBefore->text());
    filter.bCorrectedOnly = m_pCorrected->isChecked();
    filter.bFlaggedOnly = m_pFlagged->isChecked();
    const double nearRadius = RadiusMetres(m_pNearRadius);
    if (m_pNear->currentIndex() > 0 && nearRadius > 0) {
        // Home is the starting value, so index 1 needs no branch of its own.
        double lat = g_dHomeLat, lon = g_dHomeLon;
        bool valid = true;
        if (m_pNear->currentIndex() == 2) {
            valid = m_bSelected;
            lat = m_dSelectedLat;
            lon = m_dSelectedLon;
        } else if (m_pNear->currentIndex() == 3) {
            // A text that cannot be parsed leaves home's values in lat and lon, so valid alone
            // decides whether they may be used.
            valid = ParsePosition(m_pNearPosition->text(), lat, lon);
        }
        // Without a valid point the distance test is left out altogether, and the list is not
        // emptied while a position is still being typed.
        if (valid) {
            filter.bNear = true;
            filter.dNearLat = lat;
            filter.dNearLon = lon;
            filter.dNearRadius = nearRadius;
        }
    }
    const double routeRadius = RadiusMetres(m_pRouteRadius);
    if (m_pRoute->currentIndex() > 0 && routeRadius > 0)
        filter.pRoute = RouteIndex(routeRadius);
    return filter;
}

void CFilterBar::FocusText()
{
    m_pText->setFocus(Qt::ShortcutFocusReason);
    m_pText->selectAll();
}

// Returning true keeps the key from the line edit. Only key presses in the search text are looked
// at; all other events go on to QWidget.
bool CFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Esc clears the text, and with no text goes back to the list; Down
        // and Enter go to the list too, to walk the rows found.
        if (key == Qt::Key_Escape && !m_pText->text().isEmpty()) {
            // Clearing sends textChanged, which already leads to EmitChanged, so nothing more is
            // sent here.
            m_pText->clear();
            return true;
        }
        if (key == Qt::Key_Escape || key == Qt::Key_Down || key == Qt::Key_Return ||
            key == Qt::Key_Enter) {
            emit listRequested(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// It takes no arguments so that signals carrying a text, a number or a check state can all connect
// to it; the new value is read back from the control by Filter.
void CFilterBar::EmitChanged()
{
    emit filterChanged(Filter());
}
