#pragma once
// The About box: the program's icon, product name, version and legal notice,
// and its web address.

#include <QDialog>
#include <QString>

class QLabel;

class CAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutBox(QWidget* parent = nullptr);

    // Filled from the version information when the box is made.
    QString m_strVersion;
    QString m_strLegalCopyright;
    QString m_strProductName;

private:
    QLabel* m_pVersion;
    QLabel* m_pLegal;
    QLabel* m_pProduct;
};
