#pragma once
// The desktop program's commands on the user's own data: the marking
// dialogs, the flag, the personal note, corrected coordinates, and the
// field-notes export and import. Every change goes to the store at once and
// into the open records; userDataChanged() tells the views to show it.

#include "userdata/userapply.h"
#include "userdata/userstore.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class CWayfoldDoc;
class QAction;
class QMenu;
class QWidget;

class CUserDataCommands : public QObject
{
    Q_OBJECT
public:
    // `pDoc` is the document whose records the commands change; it must
    // outlive the object.
    explicit CUserDataCommands(CWayfoldDoc* pDoc, QObject* parent = nullptr);

    // Opens the store; a store that cannot be written shows its message
    // once (the program works on without writing). False in that case.
    bool OpenStore(const QString& path = CUserStore::DefaultPath());
    CUserStore& Store() { return m_store; }

    // Starts reading the stored rows beside the open that follows (see
    // CUserRowsPrefetch); ApplyToDocument takes them.
    void PrefetchRows();
    // Puts the stored rows in force on every record of the document: after
    // each open, before the list is filled. Takes the rows PrefetchRows
    // read, or reads them now.
    void ApplyToDocument();

    enum Command
    {
        kCommandFound,
        kCommandDidNotFind,
        kCommandNote,
        kCommandClearMark,
        kCommandFlag,
        kCommandPersonalNote,
        kCommandCorrected,
    };
    // The marking items for record `record`, appended to a menu: "Found
    // it...", "Didn't find it...", "Write note...", "Clear mark", "Flag" or
    // "Unflag", "Personal note...", "Corrected coordinates...".
    void AddMenuItems(QMenu& menu, int record);
    // Runs the command of a menu item AddMenuItems made, after the menu has
    // closed; false (nothing done) for any other item.
    bool RunMenuItem(const QAction* action, int record, QWidget* parent);
    // One command on record `record`, its dialog over `parent`.
    void Run(Command command, int record, QWidget* parent);

    // The commands themselves; nothing for a record outside the document.
    // A mark of kMarkNone clears the mark without a dialog.
    void Mark(int record, int mark, QWidget* parent);
    void ToggleFlag(int record, QWidget* parent);
    void EditNote(int record, QWidget* parent);
    void EditCorrected(int record, QWidget* parent);

    // File > Export Field Notes...: the marks of `shownRecords` or all marks
    // (a choice in the dialog), optionally only those new since the last
    // export, into a file the user names.
    void ExportFieldNotes(const std::vector<int>& shownRecords, QWidget* parent);
    // File > Import Field Notes...: a field-notes file read into the store,
    // with a progress window for a long one and a summary afterwards.
    void ImportFieldNotes(QWidget* parent);
    // The import of `path` itself, as the dialog runs it.
    void ImportFieldNotesFile(const QString& path, QWidget* parent);

    // The shortcut of each marking command: chosen not to clash with the
    // list's keys (Ctrl+F finds, Ctrl+N is New).
    static QKeySequence FoundShortcut();
    static QKeySequence DidNotFindShortcut();
    static QKeySequence NoteShortcut();

signals:
    // The user's data of `records` changed; `bMoved` when a position moved
    // (distances, the map's pins). An empty list means any record.
    void userDataChanged(const std::vector<int>& records, bool bMoved);
    // A line for the status bar ("Exported 12 field notes to FILE").
    void statusMessage(const QString& text);

private:
    // The record's code as the store keys it; empty (after saying why) for
    // a name that is no code.
    QString CodeOf(int record);
    // After a change: the row put in force on the records of its code, and
    // the views told. A refused change shows why.
    void Changed(const QString& code, StoreResult result, bool bMoved);

    CWayfoldDoc* m_pDoc;
    CUserStore m_store;
    std::unique_ptr<CUserRowsPrefetch> m_pPrefetch;
};
