/*
 * Builds the whole dialog in its constructor. The version information is read first into the
 * public strings, and the labels are then made from copies of them, so setting a string later does
 * not change what is on show. The widgets are children of the dialog and go with it.
 */
#include "app/aboutbox.h"

#include "app/appicon.h"
#include "app/versioninfo.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

CAboutBox::CAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Wayfold"));

    const CFileVersionInfo info = ReadFileVersionInfo();
    m_strVersion = FormatVersionText(info);
    m_strLegalCopyright = info.strLegalCopyright;
    m_strProductName = info.strProductName;

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    // AppIcon() may be a null icon, which gives a null pixmap; the label is then simply blank.
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_pProduct = new QLabel(m_strProductName, this);
    m_pProduct->setObjectName(QStringLiteral("product"));
    m_pVersion = new QLabel(m_strVersion, this);
    m_pVersion->setObjectName(QStringLiteral("version"));
    m_pLegal = new QLabel(m_strLegalCopyright, this);
    m_pLegal->setObjectName(QStringLiteral("legal"));
    auto* built = new QLabel(BuiltWithText(), this);
    built->setObjectName(QStringLiteral("builtWith"));
    auto* web = new QLabel(ProductWebAddress(), this);
    web->setObjectName(QStringLiteral("web"));
    web->setAlignment(Qt::AlignHCenter);
    // Plain text keeps a "<" or "&" in the version strings from being read as markup. The web
    // address alone does not wrap, so it stays in one piece.
    for (QLabel* label : {m_pProduct, m_pVersion, m_pLegal, built, web}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(label != web);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans rows 0 to 2, beside product, version and legal notice; the address and the
    // button span both columns.
    layout->addWidget(icon, 0, 0, 3, 1);
    layout->addWidget(m_pProduct, 0, 1);
    layout->addWidget(m_pVersion, 1, 1);
    layout->addWidget(m_pLegal, 2, 1);
    layout->addWidget(built, 3, 1);
    layout->addWidget(web, 4, 0, 1, 2);
    layout->addWidget(buttons, 5, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    setMinimumWidth(320);
}
