// wayfold-cli export: the pushpin file of every row, in file order.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "document/wayfolddoc.h"
#include "export/pushpinexport.h"

int RunExport(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    QStringList files;
    if (!TakeFiles(args, 1, files))
        return kExitUsage;
    CWayfoldDoc doc;
    const CliOpen open = OpenForCli(doc, files, companion);
    if (open == CliOpen::NoneLoaded)
        return kExitLoadFailed;
    // The exporter tells its own failures through the message echo; a file
    // not written is the worse news.
    if (!ExportPushpins(doc, args.at(0)))
        return kExitWriteFailed;
    return open == CliOpen::Loaded ? kExitOk : kExitLoadFailed;
}
