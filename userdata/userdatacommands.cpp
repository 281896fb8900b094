/*
 * Runs the user's marking, note, flag and coordinate commands from menu item to store and back to
 * the views. AddMenuItems tags its actions with a command number, RunMenuItem turns the tag into a
 * call of Run, and Run picks the method. That method asks CodeOf for the record's code, shows a
 * dialog where one is needed, writes one part to the store and hands the result to Changed, which
 * puts the stored row on the records and signals the views. ApplyToDocument does the same for a
 * whole document. Field notes are exported from the store and imported into it.
 */
#include "userdata/userdatacommands.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/gpxexport.h"
#include "geo/coordinates.h"
#include "userdata/fieldnotes.h"
#include "userdata/userapply.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The dynamic property that marks an action as one of AddMenuItems' own; RunMenuItem tells them
// from foreign items by it alone.
const char* const kCommandProperty = "userDataCommand";

// Latitude first, then longitude, in the notation g_nCoord selects. EditCorrected fills its input
// field with this text and parses the field again on OK, so ParsePositionText must be able to read
// whatever this makes.
QString PositionText(double lat, double lon)
{
    return FormatCoordinate(lat, g_nCoord, false, true) + QStringLiteral("  ") +
           FormatCoordinate(lon, g_nCoord, true, true);
}

// A note on the record "GC12345 " gives "Personal note - GC12345"; the name is trimmed because a
// record keeps it as it stands.
QString DialogTitle(const CWaypoint& waypoint, const QString& what)
{
    return what + QStringLiteral(" - ") + waypoint.m_strName.trimmed();
}

} // namespace

CUserDataCommands::CUserDataCommands(CWayfoldDoc* pDoc, QObject* parent)
    : QObject(parent), m_pDoc(pDoc)
{
}

bool CUserDataCommands::OpenStore(const QString& path)
{
    // False covers two states: a store that cannot be used at all, and one that is open for
    // reading only. OpenMessage() words them differently, and in the second the rows are still
    // applied and shown.
    if (m_store.Open(path))
        return true;
    UiServices().ShowMessage(m_store.OpenMessage());
    return false;
}

void CUserDataCommands::PrefetchRows()
{
    // An unreadable store starts no thread; ApplyToDocument then falls back to ReadTable(), which
    // gives an empty table.
    if (m_store.Readable())
        m_pPrefetch = std::make_unique<CUserRowsPrefetch>(m_store.Path());
}

void CUserDataCommands::ApplyToDocument()
{
    // Moved out first, so that a prefetch serves one call only. A later call, such as the one
    // after an import, finds none and reads the store as it is then.
    std::unique_ptr<CUserRowsPrefetch> prefetch = std::move(m_pPrefetch);
    if (m_pDoc)
        ApplyUserRows(*m_pDoc, prefetch ? prefetch->Take() : m_store.ReadTable());
}

// The three shortcut methods are static and the one place the keys are set: AddMenuItems shows the
// same sequences on its items.
QKeySequence CUserDataCommands::FoundShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
}

QKeySequence CUserDataCommands::DidNotFindShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D);
}

QKeySequence CUserDataCommands::NoteShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
}

// Only builds the items and connects nothing to them. The caller shows the menu and passes the
// chosen action to RunMenuItem with the same record.
void CUserDataCommands::AddMenuItems(QMenu& menu, int record)
{
    if (!m_pDoc || record < 0 || record >= m_pDoc->GetWaypointCount())
        return;
    const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
    // The command travels as an int in the property, from which RunMenuItem casts it back. Items
    // without keys get an empty sequence.
    auto add = [&](const QString& text, Command command, const QKeySequence& keys = {}) {
        QAction* action = menu.addAction(text);
        action->setShortcut(keys);
        action->setProperty(kCommandProperty, int(command));
        return action;
    };
    add(QStringLiteral("Found it..."), kCommandFound, FoundShortcut());
    add(QStringLiteral("Didn't find it..."), kCommandDidNotFind, DidNotFindShortcut());
    add(QStringLiteral("Write note..."), kCommandNote, NoteShortcut());
    // Enabled by the mark in force on the record.
    add(QStringLiteral("Clear mark"), kCommandClearMark)
        ->setEnabled(waypoint.UserMarkInForce() != kMarkNone);
    menu.addSeparator();
    // m_pUser is null for a record without user values, which counts as not flagged. ToggleFlag
    // makes the same test, so the word shown and the change made agree.
    const bool flagged = waypoint.m_pUser && waypoint.m_pUser->bFlag;
    add(flagged ? QStringLiteral("Unflag") : QStringLiteral("Flag"), kCommandFlag);
    add(QStringLiteral("Personal note..."), kCommandPersonalNote);
    add(QStringLiteral("Corrected coordinates..."), kCommandCorrected);
}

bool CUserDataCommands::RunMenuItem(const QAction* action, int record, QWidget* parent)
{
    // A null action (menu closed without a choice) and an action without the property both give an
    // invalid variant. Validity is tested rather than the number, because kCommandFound is 0.
    const QVariant command = action ? action->property(kCommandProperty) : QVariant();
    if (!command.isValid())
        return false;
    Run(Command(command.toInt()), record, parent);
    return true;
}

void CUserDataCommands::Run(Command command, int record, QWidget* parent)
{
    // There is no default case, so that a compiler can warn when a command is added to the enum
    // and not handled here.
    switch (command) {
    case kCommandFound:
        Mark(record, kMarkFound, parent);
        break;
    case kCommandDidNotFind:
        Mark(record, kMarkDidNotFind, parent);
        break;
    case kCommandNote:
        Mark(record, kMarkNote, parent);
        break;
    case kCommandClearMark:
        Mark(record, kMarkNone, parent);
        break;
    case kCommandFlag:
        ToggleFlag(record, parent);
        break;
    case kCommandPersonalNote:
        EditNote(record, parent);
        break;
    case kCommandCorrected:
        EditCorrected(record, parent);
        break;
    }
}

// The gate each editing command passes before it shows a dialog or writes. A record outside the
// document gives an empty code silently; an unusable name or a store that cannot be written gives
// one after a message. Callers return on an empty code, and after a good one they may use m_pDoc
// and the record without testing again.
QString CUserDataCommands::CodeOf(int record)
{
    if (!m_pDoc || record < 0 || record >= m_pDoc->GetWaypointCount())
        return QString();
    // A copy, which NormalizeCode trims in place; the record's own name is left alone.
    QString code = m_pDoc->GetWaypoint(record)->m_strName.toString();
    QString why;
    if (!CUserStore::NormalizeCode(code, &why)) {
        UiServices().ShowMessage(QStringLiteral("This waypoint cannot be marked: ") + why);
        return QString();
    }
    // Asked before the dialog opens, so that nobody types a note that could not be saved.
    if (!m_store.Writable()) {
        UiServices().ShowMessage(QStringLiteral("Your own data cannot be changed: ") +
                                 m_store.Problem());
        return QString();
    }
    return code;
}

// The common end of the editing commands. Only StoreResult::Ok reaches the records and the signal;
// with the other results the document stays as it was and the user reads the store's reason.
void CUserDataCommands::Changed(const QString& code, StoreResult result, bool bMoved)
{
    switch (result) {
    case StoreResult::Ok:
        break;
    case StoreResult::Invalid:
        UiServices().ShowMessage(QStringLiteral("The change was refused: ") + m_store.LastError());
        return;
    case StoreResult::ReadOnly:
        UiServices().ShowMessage(QStringLiteral("Your own data cannot be changed: ") +
                                 m_store.LastError());
        return;
    case StoreResult::Failed:
        UiServices().ShowMessage(QStringLiteral("The change was not saved: ") +
                                 m_store.LastError());
        return;
    }
    // Read back rather than built from the change, because the row also holds the parts this
    // command did not touch: setting a flag must not drop the note. Several records may share the
    // code, so a list of them comes back.
    const std::optional<CUserRow> row = m_store.Row(code);
    const std::vector<int> records = ApplyUserRow(*m_pDoc, code, row ? &*row : nullptr);
    emit userDataChanged(records, bMoved);
}

// Clearing goes straight to the store. The other marks are edited in a dialog first, and nothing
// is written when it is cancelled.
void CUserDataCommands::Mark(int record, int mark, QWidget* parent)
{
    const QString code = CodeOf(record);
    if (code.isEmpty())
        return;
    if (mark == kMarkNone) {
        Changed(code, m_store.SetMark(code, kMarkNone, 0, QString()), false);
        return;
    }
    const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
    // The stored mark of this type is offered for editing; another starts
    // from now.
    const std::optional<CUserRow> row = m_store.Row(code);
    // Also guards the optional: the dialog reads row->values only where this is true. A stored
    // "found" opened as "found" brings back its time and draft; opened as "note" it starts empty
    // with the current time.
    const bool same = row && row->values.nMark == mark && row->values.nMarkTime > 0;

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("markDialog"));
    dialog.setWindowTitle(DialogTitle(waypoint, UserMarkText(mark)));
    auto* layout = new QFormLayout(&dialog);
    auto* when = new QDateTimeEdit(&dialog);
    when->setObjectName(QStringLiteral("markTime"));
    when->setTimeSpec(Qt::LocalTime);
    when->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    when->setCalendarPopup(true);
    // The store keeps milliseconds since the epoch, which depend on no time zone. The field shows
    // them in local time, and toMSecsSinceEpoch() turns them back on saving.
    when->setDateTime(same ? QDateTime::fromMSecsSinceEpoch(row->values.nMarkTime).toLocalTime()
                           : QDateTime::currentDateTime());
    layout->addRow(QStringLiteral("&Date and time (local):"), when);
    auto* draft = new QPlainTextEdit(&dialog);
    draft->setObjectName(QStringLiteral("markDraft"));
    // Tab goes on to the buttons instead of into the text.
    draft->setTabChangesFocus(true);
    if (same)
        draft->setPlainText(row->values.strDraft);
    layout->addRow(QStringLiteral("D&raft log:"), draft);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    draft->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    Changed(code,
            m_store.SetMark(code, mark, when->dateTime().toMSecsSinceEpoch(), draft->toPlainText()),
            false);
}

// Inverts the flag in force on the record, which is also what the menu item was worded by. The
// widget is unused, as no dialog is shown; it keeps the signature like that of the other commands.
void CUserDataCommands::ToggleFlag(int record, QWidget*)
{
    const QString code = CodeOf(record);
    if (code.isEmpty())
        return;
    const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
    const bool flagged = waypoint.m_pUser && waypoint.m_pUser->bFlag;
    Changed(code, m_store.SetFlag(code, !flagged), false);
}

// Starts from the note in force on the record. Accepting an emptied text is a change too: the
// store then holds an empty note with a new change time.
void CUserDataCommands::EditNote(int record, QWidget* parent)
{
    const QString code = CodeOf(record);
    if (code.isEmpty())
        return;
    const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("noteDialog"));
    dialog.setWindowTitle(DialogTitle(waypoint, QStringLiteral("Personal note")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("noteText"));
    text->setTabChangesFocus(true);
    if (waypoint.m_pUser)
        text->setPlainText(waypoint.m_pUser->strNote);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 260);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Changed(code, m_store.SetNote(code, text->toPlainText()), false);
}

// Shows the listing's position beside the one in force and offers three ways out: OK stores the
// typed position, Clear withdraws the correction, Cancel writes nothing.
void CUserDataCommands::EditCorrected(int record, QWidget* parent)
{
    const QString code = CodeOf(record);
    if (code.isEmpty())
        return;
    const CWaypoint& waypoint = *m_pDoc->GetWaypoint(record);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("correctedDialog"));
    dialog.setWindowTitle(DialogTitle(waypoint, QStringLiteral("Corrected coordinates")));
    auto* layout = new QFormLayout(&dialog);
    auto* listing = new QLabel(PositionText(waypoint.ListingLat(), waypoint.ListingLon()));
    listing->setObjectName(QStringLiteral("listingPosition"));
    listing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(QStringLiteral("Listing:"), listing);
    // m_dLat and m_dLon are the position in force, so an earlier correction is offered for
    // editing; the label above keeps showing the listing's.
    auto* position = new QLineEdit(PositionText(waypoint.m_dLat, waypoint.m_dLon), &dialog);
    position->setObjectName(QStringLiteral("correctedPosition"));
    position->setMinimumWidth(position->fontMetrics().horizontalAdvance(QString(34, u'0')));
    layout->addRow(QStringLiteral("&Position:"), position);
    layout->addRow(new QLabel(QStringLiteral("Either notation: N 52 30.000 E 5 45.000 or "
                                             "52.5, 5.75")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // A button of ResetRole sends neither accepted nor rejected, so it needs the handler of its
    // own below.
    QPushButton* clear = buttons->addButton(QStringLiteral("C&lear"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("clearCorrected"));
    clear->setEnabled(waypoint.m_pUser && waypoint.m_pUser->bCorrected);
    // Set by the handlers while exec() runs and read after it. Both lambdas capture by reference,
    // which holds because these variables outlive the dialog's loop.
    bool bClear = false;
    double lat = 0, lon = 0;
    // Accepts without parsing, so that Clear works whatever text is in the field.
    connect(clear, &QPushButton::clicked, &dialog, [&] {
        bClear = true;
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // A text that is no position keeps the dialog open on the field.
        if (!ParsePositionText(position->text(), lat, lon)) {
            UiServices().ShowMessage(
                QStringLiteral("Not a position: \"%1\". Type the latitude, then the longitude, "
                               "in either notation.")
                    .arg(position->text()));
            position->setFocus();
            position->selectAll();
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    position->setFocus();
    position->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // After Clear this is SetCorrected(code, false, 0, 0), since lat and lon are still 0 unless a
    // text was parsed. The last argument is true in both cases, so that distances and pins are
    // renewed.
    Changed(code, m_store.SetCorrected(code, !bClear, lat, lon), true);
}

void CUserDataCommands::ExportFieldNotes(const std::vector<int>& shownRecords, QWidget* parent)
{
    // Being readable is enough to export; a read-only store only cannot remember the time of the
    // export, which is tested further down.
    if (!m_store.Readable()) {
        UiServices().ShowMessage(QStringLiteral("Your own data cannot be used: ") +
                                 m_store.Problem());
        return;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("fieldNotesExportDialog"));
    dialog.setWindowTitle(QStringLiteral("Export Field Notes"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* shown = new QRadioButton(QStringLiteral("Marks of the &shown rows"), &dialog);
    shown->setObjectName(QStringLiteral("shownMarks"));
    auto* all = new QRadioButton(QStringLiteral("&All marks"), &dialog);
    all->setObjectName(QStringLiteral("allMarks"));
    shown->setChecked(true);
    auto* onlyNew =
        new QCheckBox(QStringLiteral("Only marks made since the &last export"), &dialog);
    onlyNew->setObjectName(QStringLiteral("onlyNew"));
    // 0 when no export is recorded. The box is then disabled and stays unchecked, so a checked box
    // implies a real time.
    const qint64 last = m_store.LastFieldNotesExport();
    onlyNew->setEnabled(last > 0);
    layout->addWidget(shown);
    layout->addWidget(all);
    layout->addWidget(onlyNew);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Trimmed and folded as the keys of ReadAll() are folded, so a record named "GC1AB " finds the
    // row of "gc1ab". Indices outside the document are passed over.
    QSet<QString> keys;
    if (shown->isChecked())
        for (int record : shownRecords)
            if (m_pDoc && record >= 0 && record < m_pDoc->GetWaypointCount())
                keys.insert(UserCodeKey(m_pDoc->GetWaypoint(record)->m_strName.trimmed()));
    // A null key set means all marks, and a time of 0 means no limit by time. With "shown" chosen
    // and no valid record the set is empty but not null.
    const std::vector<CFieldNote> notes = FieldNotesOf(
        m_store.ReadAll(), shown->isChecked() ? &keys : nullptr, onlyNew->isChecked() ? last : 0);
    int filter = 0;
    const QString path = UiServices().GetSaveFileName(
        QStringLiteral("Export Field Notes"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
            QStringLiteral("/geocache_visits.txt"),
        {QStringLiteral("Field notes (*.txt)")}, QStringLiteral("txt"), &filter);
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteFieldNotes(path, notes, &error, m_pDoc ? OpenFilesOf(*m_pDoc) : QStringList())) {
        UiServices().ShowMessage(QStringLiteral("Field notes could not be written: ") + error);
        return;
    }
    // Only a written file counts as the last export.
    if (m_store.Writable())
        m_store.SetLastFieldNotesExport(CUserStore::Now());
    emit statusMessage(QStringLiteral("Exported %1 field notes to %2")
                           .arg(notes.size())
                           .arg(QDir::toNativeSeparators(path)));
}

void CUserDataCommands::ImportFieldNotes(QWidget* parent)
{
    // Asked before the file dialog, so that no file is chosen in vain.
    if (!m_store.Writable()) {
        UiServices().ShowMessage(QStringLiteral("Your own data cannot be changed: ") +
                                 m_store.Problem());
        return;
    }
    QFileDialog dialog(parent, QStringLiteral("Import Field Notes"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                       QStringLiteral("Field notes (*.txt);;All files (*)"));
    dialog.setObjectName(QStringLiteral("fieldNotesImportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportFieldNotesFile(dialog.selectedFiles().constFirst(), parent);
}

// Reads the file mark by mark into one transaction of the store, then applies the stored rows to
// the whole document. The reader and the store run in step: ImportMarks pulls each mark through
// reader.Next.
void CUserDataCommands::ImportFieldNotesFile(const QString& path, QWidget* parent)
{
    QFile file(path);
    // The regular-file test comes first, so a directory is turned away without being opened and
    // gets a message of its own, since errorString() would have nothing to say about it.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        UiServices().ShowMessage(QStringLiteral("Field notes could not be read: %1: %2")
                                     .arg(QDir::toNativeSeparators(path),
                                          QFileInfo(path).exists() && !QFileInfo(path).isFile()
                                              ? QStringLiteral("is not a regular file")
                                              : file.errorString()));
        return;
    }
    CFieldNotesReader reader(file);
    // A long file shows that it is working and can be stopped.
    QProgressDialog progress(QStringLiteral("Reading field notes..."), QStringLiteral("Cancel"), 0,
                             1000, parent);
    progress.setObjectName(QStringLiteral("fieldNotesProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // The bar runs from 0 to 1000: 3,000,000 of 12,000,000 gives 250. The product is made in 64
    // bits before the cast. Under window modality setValue() also handles pending events, which is
    // how a click on Cancel arrives; returning false then tells the reader to stop.
    reader.SetProgress([&](qint64 done, qint64 total) {
        if (total > 0)
            progress.setValue(int(done * 1000 / total));
        return !progress.wasCanceled();
    });
    CUserStore::ImportCounts counts;
    const StoreResult result =
        m_store.ImportMarks([&](CUserStore::ImportedMark& mark) { return reader.Next(mark); },
                            counts, [&] { return reader.Cancelled(); });
    // Takes the progress window away before a message box can open.
    progress.reset();
    // Tested before the result: a cancelled import is rolled back and returns Failed, which would
    // otherwise be shown as an error the user did not cause.
    if (reader.Cancelled())
        return;
    if (!reader.Error().isEmpty()) {
        UiServices().ShowMessage(QStringLiteral("Field notes could not be read: %1: %2")
                                     .arg(QDir::toNativeSeparators(path), reader.Error()));
        return;
    }
    if (result != StoreResult::Ok) {
        UiServices().ShowMessage(QStringLiteral("The field notes were not saved: ") +
                                 m_store.LastError());
        return;
    }
    // An import can touch the code of any record, so all rows are applied again instead of single
    // ones. Positions stay, as field notes carry only marks.
    ApplyToDocument();
    emit userDataChanged({}, false);
    // A message box names the first refused lines; the rest are counted.
    UiServices().ShowMessage(FieldNotesSummary(counts, reader, 20));
}
