// dirloader: applies an XML import file to the directory. Unattended with its run
// parameters on the command line, or through the form when started without arguments
// where a display is available; exit status 0 when every item was applied, 1 when an
// item failed or the run could not start, 2 when a run-time error ended it.
#include <cstdlib>
#include <iostream>

#ifdef DIRLOADER_HAVE_FORM
#include "directory/dirloader/LDAPForm2.h"
#endif

#include "directory/dirloader/Globals.h"
#include "directory/dirloader/ImportDriver.h"
#include "platform/automation/Error.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
#ifdef DIRLOADER_HAVE_FORM
        // Without arguments the form opens where there is a display.
        if (std::getenv("DISPLAY") && gtk_init_check(&argc, &argv)) {
            dirloader::LDAPForm2 form;
            form.show();
            gtk_main();
            return 0;
        }
#endif
        std::cerr << "usage: dirloader /XMLFILE:path /SERVER:host /PORT:number /USERNAME:dn "
                     "[/PASSWORD:text | /PASSWORDFILE:path] /DSX:progid [/LDAPROOT:suffix] [/LOGFILE:path]\n"
                     "                 [/ATTRIBUTES] [/UPDATECLASS] [/UPDATEATTRIBUTEVALUE] [/CLASSES] [/OBJECTS] "
                     "[/ACL] [/REMOVEATTRIBUTES] [/REMOVECLASSES]\n";
        return 2;
    }
    try {
        dirloader::Globals().interactive = false;
        dirloader::ParseImportArguments(std::vector<std::string>(argv + 1, argv + argc));
        return dirloader::RunImport() == dirloader::ImportOutcome::Done ? 0 : 1;
    } catch (const platform::Error& e) {
        std::cerr << "Run-time error '" << e.number() << "': " << e.description() << "\n";
        return 2;
    }
}
