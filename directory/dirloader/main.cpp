// dirloader: applies an XML import file to the directory. Unattended with its run
// parameters on the command line, or through the form when started without arguments
// where a display is available; exit status 0 when every item was applied, 1 when an
// item failed or the run could not start, 2 for a usage error or when a run-time error
// ended it.
#include <cstdlib>
#include <iostream>
#include <string_view>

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
        std::cerr << dirloader::usageText;
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "/?" || word == "-?" || word == "-h" || word == "--help" || word == "/HELP") {
            std::cerr << dirloader::usageText;
            return 2;
        }
    }
    try {
        dirloader::Globals().interactive = false;
        dirloader::ParseImportArguments(std::vector<std::string>(argv + 1, argv + argc));
        dirloader::CheckRunParameters();
        return dirloader::RunImport() == dirloader::ImportOutcome::Done ? 0 : 1;
    } catch (const dirloader::UsageError& e) {
        std::cerr << "dirloader: " << e.what() << "\n" << dirloader::usageText;
        return 2;
    } catch (const platform::Error& e) {
        std::cerr << "Run-time error '" << e.number() << "': " << e.description() << "\n";
        return 2;
    }
}
