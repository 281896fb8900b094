// wayfold-cli page and info: the cache page, its hints page and the
// information page, exactly as the viewer is given them.

#include "cli/clioptions.h"
#include "cli/commands.h"

#include "document/wayfolddoc.h"
#include "pages/cachepage.h"
#include "pages/infopage.h"

int RunPage(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool hints = TakeFlag(args, QStringLiteral("--hints"));
    const bool companion = TakeCompanionFlag(args);
    QStringList files;
    if (!TakeFiles(args, 1, files))
        return kExitUsage;
    CWayfoldDoc doc;
    const CliOpen open = OpenForCli(doc, files, companion);
    if (open == CliOpen::NoneLoaded)
        return kExitLoadFailed;
    // The hints page is the one made with this very cache page.
    const CachePage pages = BuildCachePageOfName(doc, args.at(0));
    WriteOut(hints ? pages.strHintsPage : pages.strPage);
    return open == CliOpen::Loaded ? kExitOk : kExitLoadFailed;
}

int RunInfo(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    QStringList files;
    if (!TakeFiles(args, 0, files))
        return kExitUsage;
    CWayfoldDoc doc;
    const CliOpen open = OpenForCli(doc, files, companion);
    if (open == CliOpen::NoneLoaded)
        return kExitLoadFailed;
    WriteOut(BuildInformationPage(doc));
    return open == CliOpen::Loaded ? kExitOk : kExitLoadFailed;
}
