/*
 * Turns a CChangeState into a rank to sort by, a text to show and a fixed word. RankOf settles on
 * the single most important change, while ChangeText lists them all, so a cache ranked by its
 * status can still show changed fields and new logs. RankWord starts from the rank and therefore
 * names only that one change.
 */
#include "document/changestate.h"

#include <QStringList>

ChangeRank RankOf(const CChangeState& state)
{
    // The tests run in the order of ChangeRank and the first match wins, so a new rank needs its
    // test at the matching place.
    if (state.bNew)
        return kRankNew;
    switch (state.nStatus) {
    case kStatusArchived:
        return kRankArchived;
    case kStatusDisabled:
        return kRankDisabled;
    case kStatusEnabled:
        return kRankEnabled;
    default:
        break;
    }
    // With changed fields and two new logs, a "Didn't find it" among them ranks the cache here;
    // without a warning it goes on to kRankChanged.
    if (state.nNewLogs > 0 && (state.bNewDnf || state.bNewNeedsMaintenance))
        return kRankWarningLogs;
    if (state.nFields)
        return kRankChanged;
    if (state.nNewLogs > 0)
        return kRankNewLogs;
    return kRankUnchanged;
}

QString ChangedFieldsText(unsigned fields)
{
    static const std::pair<unsigned, const char*> kNames[] = {
        {kChangedPosition, "position"}, {kChangedRating, "D/T"},  {kChangedType, "type"},
        {kChangedSize, "size"},         {kChangedTitle, "title"}, {kChangedOwner, "owner"},
    };
    QStringList names;
    // The table's order decides the text's order: fields 3 (1 + 2) gives "position, D/T".
    for (const auto& [bit, name] : kNames)
        if (fields & bit)
            names << QLatin1StringView(name);
    return names.join(u", ");
}

QString ChangeText(const CChangeState& state)
{
    if (state.bNew)
        return QStringLiteral("New");
    QStringList parts;
    switch (state.nStatus) {
    case kStatusArchived:
        parts << QStringLiteral("Archived");
        break;
    case kStatusDisabled:
        parts << QStringLiteral("Disabled");
        break;
    case kStatusEnabled:
        parts << QStringLiteral("Enabled again");
        break;
    default:
        break;
    }
    // The capital is for the start of the text only: a disabled cache that moved reads "Disabled;
    // changed: position".
    if (state.nFields)
        parts << (parts.isEmpty() ? QStringLiteral("Changed: ") : QStringLiteral("changed: ")) +
                     ChangedFieldsText(state.nFields);
    if (state.nNewLogs > 0) {
        QString logs = state.nNewLogs == 1 ? QStringLiteral("1 new log")
                                           : QStringLiteral("%1 new logs").arg(state.nNewLogs);
        QStringList warnings;
        if (state.bNewDnf)
            warnings << QStringLiteral("Didn't find it");
        if (state.bNewNeedsMaintenance)
            warnings << QStringLiteral("Needs Maintenance");
        if (!warnings.isEmpty())
            logs += QStringLiteral(" (") + warnings.join(u", ") + u')';
        parts << logs;
    }
    return parts.isEmpty() ? QStringLiteral("Unchanged") : parts.join(u"; ");
}

const char* RankWord(ChangeRank rank)
{
    switch (rank) {
    case kRankNew:
        return "new";
    case kRankArchived:
        return "archived";
    case kRankDisabled:
        return "disabled";
    case kRankEnabled:
        return "enabled";
    // Both log ranks share one word, so the word cannot be turned back into a rank.
    case kRankWarningLogs:
    case kRankNewLogs:
        return "logs";
    case kRankChanged:
        return "changed";
    case kRankUnchanged:
    case kRankCount:
        break;
    }
    return "unchanged";
}
