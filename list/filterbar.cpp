#include "list/filterbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

CFilterBar::CFilterBar(QWidget* parent)
    : QWidget(parent), m_pText(new QLineEdit(this)), m_pKind(new QComboBox(this)),
      m_pHideFound(new QCheckBox(QStringLiteral("Hide found"), this)),
      m_pHideUnavailable(new QCheckBox(QStringLiteral("Hide unavailable"), this))
{
    setObjectName(QStringLiteral("filterBar"));
    m_pText->setObjectName(QStringLiteral("filterText"));
    // Short enough to show whole beside a wide kind drop-down and the map.
    m_pText->setPlaceholderText(QStringLiteral("Name or description"));
    m_pText->setToolTip(QStringLiteral("Find by name or description (Ctrl+F)"));
    m_pText->setClearButtonEnabled(true);
    m_pText->installEventFilter(this);
    m_pKind->setObjectName(QStringLiteral("filterKind"));
    // Wide enough for most kind names; the list of the drop-down shows
    // the longer ones whole.
    m_pKind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pKind->setMinimumContentsLength(12);
    m_pHideFound->setObjectName(QStringLiteral("hideFound"));
    m_pHideUnavailable->setObjectName(QStringLiteral("hideUnavailable"));
    SetKinds({}, nullptr);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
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

    connect(m_pText, &QLineEdit::textChanged, this, &CFilterBar::EmitChanged);
    connect(m_pKind, &QComboBox::currentIndexChanged, this, &CFilterBar::EmitChanged);
    connect(m_pHideFound, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
    connect(m_pHideUnavailable, &QCheckBox::toggled, this, &CFilterBar::EmitChanged);
}

void CFilterBar::SetKinds(const std::vector<int>& kinds, const QVector<QPixmap>* icons)
{
    const int chosen = m_pKind->currentIndex() > 0 ? m_pKind->currentData().toInt() : -1;
    {
        const QSignalBlocker block(m_pKind);
        m_pKind->clear();
        m_pKind->addItem(QStringLiteral("All"), -1);
        for (int kind : kinds) {
            const QPixmap icon =
                icons && kind >= 0 && kind < icons->size() ? icons->at(kind) : QPixmap();
            m_pKind->addItem(QIcon(icon), KindName(kind), kind);
        }
        const int at = m_pKind->findData(chosen);
        m_pKind->setCurrentIndex(at > 0 ? at : 0);
    }
    if (m_pKind->currentIndex() == 0 && chosen >= 0)
        EmitChanged();
}

CRowFilter CFilterBar::Filter() const
{
    CRowFilter filter;
    filter.strText = m_pText->text();
    filter.nKind = m_pKind->currentIndex() > 0 ? m_pKind->currentData().toInt() : -1;
    filter.bHideFound = m_pHideFound->isChecked();
    filter.bHideUnavailable = m_pHideUnavailable->isChecked();
    return filter;
}

void CFilterBar::FocusText()
{
    m_pText->setFocus(Qt::ShortcutFocusReason);
    m_pText->selectAll();
}

bool CFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Esc clears the text, and with no text goes back to the list; Down
        // and Enter go to the list too, to walk the rows found.
        if (key == Qt::Key_Escape && !m_pText->text().isEmpty()) {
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

void CFilterBar::EmitChanged()
{
    emit filterChanged(Filter());
}
