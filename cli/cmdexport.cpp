// wayfold-cli export: the pushpin file of every waypoint, in file order.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"

int RunExport(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    if (args.size() != 2 || args.first().startsWith(u"--") || args.at(1).startsWith(u"--")) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    CWayfoldDoc doc;
    if (!OpenForCli(doc, args.at(0), companion))
        return kExitLoadFailed;
    // The exporter tells its own failures through the message echo.
    return ExportPushpins(doc, args.at(1)) ? kExitOk : kExitWriteFailed;
}
