#pragma once
// The window shown when the program starts without a file: the GPX files under
// the user's documents folder to pick from (one, or several ticked to open
// together), and an Open button for any other. Its menu offers only "About
// Wayfold..." and "Exit".

#include <QMainWindow>
#include <QString>

class CWayfoldApp;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CStartWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Lists the files under `root` (recursively, within bounds) at once.
    CStartWindow(CWayfoldApp* pApp, const QString& root, QWidget* parent = nullptr);

    QString Root() const { return m_strRoot; }
    // The paths listed, in their order.
    QStringList Files() const;
    QListWidget* FileList() const { return m_pList; }
    QPushButton* OpenButton() const { return m_pOpen; }
    // "Open Ticked": the ticked files, in the list's order, as one set;
    // enabled while any is ticked.
    QPushButton* OpenTickedButton() const { return m_pOpenTicked; }
    // The ticked paths, in the list's order.
    QStringList TickedFiles() const;

private:
    void Scan();
    void OnItemActivated(QListWidgetItem* item);

    CWayfoldApp* m_pApp;
    QString m_strRoot;
    QLabel* m_pCaption;
    QListWidget* m_pList;
    QPushButton* m_pOpen;
    QPushButton* m_pOpenTicked;
};
