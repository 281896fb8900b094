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
    if (args.size() != 2 || args.first().startsWith(u"--")) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    CWayfoldDoc doc;
    if (!OpenForCli(doc, args.at(0), companion))
        return kExitLoadFailed;
    // The hints page is the one made with this very cache page.
    const CachePage pages = BuildCachePageOfName(doc, args.at(1));
    WriteOut(hints ? pages.strHintsPage : pages.strPage);
    return kExitOk;
}

int RunInfo(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool companion = TakeCompanionFlag(args);
    if (args.size() != 1 || args.first().startsWith(u"--")) {
        WriteErr(UsageText());
        return kExitUsage;
    }
    CWayfoldDoc doc;
    if (!OpenForCli(doc, args.at(0), companion))
        return kExitLoadFailed;
    WriteOut(BuildInformationPage(doc));
    return kExitOk;
}
