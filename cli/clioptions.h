#pragma once
// Options shared by the sub-commands, and opening the file as the program does.

#include <QString>
#include <QStringList>

#include <vector>

class CWayfoldDoc;
struct CUserValues;
struct CRowFilter;
struct CTrackLine;

// Takes the common options --home LAT,LON, --units metric|statute|nautical and
// --coord dd|dm out of `args`, applying them to the settings variables (which
// must already hold the stored settings). Returns false, with a message on
// standard error, for a malformed value.
bool ApplyCommonOptions(QStringList& args);

// Reads "LAT,LON" (C-locale numbers, nothing else around them, latitude
// within -90..90 and longitude within -180..180); false, with both left as
// they were, for any other text.
bool ParseLatLon(const QString& text, double& lat, double& lon);

// Reads "A<separator>B" with `scan` into `first` and `second`; false (both
// left as they were) unless each half is wholly one number.
template <typename T>
bool ScanPair(QStringView text, QChar separator, bool (*scan)(QStringView, qsizetype&, T&),
              T& first, T& second)
{
    const qsizetype at = text.indexOf(separator);
    T a{}, b{};
    qsizetype pos = 0;
    if (at <= 0 || !scan(text.left(at), pos, a) || pos != at)
        return false;
    const QStringView rest = text.mid(at + 1);
    pos = 0;
    if (!scan(rest, pos, b) || pos != rest.size())
        return false;
    first = a;
    second = b;
    return true;
}

// Takes the list's filter out of `args` into `filter`: --filter TEXT,
// --kind K (a number or a kind's name), --hide-found, --hide-unavailable,
// --difficulty A-B, --terrain A-B, --size S,S, --type K,K, --owner TEXT,
// --placed-after DAY, --placed-before DAY, --last-found-before DAY,
// --near LAT,LON and --route FILE.gpx with --radius R. False, with a message
// naming the option on standard error, for a missing or bad value (a route
// file that cannot be read included). The route file's lines go to
// `routeLines` when it is given.
bool TakeFilterOptions(QStringList& args, CRowFilter& filter,
                       std::vector<CTrackLine>* routeLines = nullptr);

// Takes "--columns NAME,NAME,..." (option names or titles of the list's
// columns, in any letter case) out of `args` into `columns`; `columns` is
// left as it is without the option. False, with a message naming the option
// on standard error, for an empty list or a name of no column.
bool TakeColumnsOption(QStringList& args, std::vector<int>& columns);

// Takes a flag such as "--json" out of `args`; true when it was there.
bool TakeFlag(QStringList& args, const QString& flag);
// Takes "--name VALUE" out of `args`. Returns false (with a message) when the
// option is there without a value; `found` tells whether it was there.
bool TakeValue(QStringList& args, const QString& name, QString& value, bool& found);

// Takes the file arguments off the front of `args` (the options already
// taken), leaving the `after` arguments that follow them (NAME, OUT). False,
// with the usage on standard error, without a file, or for any argument left
// that looks like an option (an unknown one, or a misspelt one).
bool TakeFiles(QStringList& args, int after, QStringList& files);

// What an open of the command line's files gave.
enum class CliOpen
{
    Loaded,     // every file was read
    SomeFailed, // some were not: the others are to be used, the exit code is 1
    NoneLoaded, // nothing was read: the command has nothing to work on
};
// Opens `paths` (GPX files or .zip archives) as one set through the
// document's open, with the loader's messages going to standard error, and
// with their companions unless `bCompanion` is false. A file is failed when
// the loader reported a message for it; a companion that cannot be read is
// no failure. One file that fails is NoneLoaded, as is a set of which none
// was read.
CliOpen OpenForCli(CWayfoldDoc& doc, const QStringList& paths, bool bCompanion);
// A document that lives until the process ends and is never freed, for a
// command that opens files and ends: its memory goes back with the process,
// sooner than freeing every record would. One at a time: a call frees the
// one the call before gave.
CWayfoldDoc& KeptUntilExit();
// Puts the stored user data in force on the open records (the store only
// read; a store that cannot be read is said on standard error).
void ApplyStoredUserData(CWayfoldDoc& doc);
// Whether the command remembers what its open saw: --remember or
// --no-remember as given (ApplyCommonOptions takes them), `byDefault`
// without either.
bool CliRemembers(bool byDefault);
void SetCliRemember(bool bRemember);
// Remembers what the open of `doc` saw when --remember was given; a store
// that cannot be written is said on standard error and makes the exit code 4.
void RememberIfAsked(const CWayfoldDoc& doc);
// Takes "--no-companion" out of `args`; true unless it was there.
bool TakeCompanionFlag(QStringList& args);

// Appends `text` as a JSON string.
void AppendJsonString(QString& out, QStringView text);
void AppendInt(QString& out, qint64 value);
// Appends the user's data as JSON members, each after ", ": "mark" ("found",
// "dnf", "note" or null), "markDate" (ISO 8601 UTC or null), "note" (or
// null), "flag" and "corrected" ({"lat": .., "lon": ..} or null). Null
// `values` gives every member its empty value.
void AppendUserJson(QString& out, const CUserValues* values);
// The command line's word for a mark: "found", "dnf", "note"; empty for none.
QString MarkWord(int mark);

// Writes UTF-8 text to standard output.
void WriteOut(const QString& text);
void WriteErr(const QString& text);
// The exit code of a run whose command gave `code`: output that never
// arrived (a full disk, a closed pipe) makes it a failed one (3, said on
// standard error), not a silent success.
int WithOutputChecked(int code);
// Usage text of the whole tool.
QString UsageText();
