// Runs: the upload run (optional schema validation, then one parse inside one database
// transaction that is committed or rolled back as a whole) and the validate-only run.
// Boxes, questions and progress go to the current RunUi (the console unless the dialog
// program installed its windows).
#pragma once

#include <string>

#include "tools/feldrix/CommandLine.h"
#include "tools/feldrix/RunUi.h"

namespace feldrix {

// Target namespace of the BMEcat 1.2 new-catalog schema.
inline constexpr const char* BMEcatNamespace = "http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog";

// The program's exit statuses.
enum ExitStatus {
    ExitSuccess = 0,              // committed without an error line (or the check passed)
    ExitFailed = 1,               // nothing committed: the database is as it was
    ExitUsage = 2,                // the command line named no readable BMEcat file
    ExitCommittedWithErrors = 3,  // committed, but error lines name what was not loaded
};

// True when the catalog was committed (g_uploadLog.ErrorCount() then tells whether some
// of it failed). A file with schema errors is not loaded.
bool RunUpload(const RunParameters& parameters);
// True when the check ran to its end and found no error.
bool RunValidation(const RunParameters& parameters);
// True when the parse ran through and the transaction was committed.
bool ParseAndUpload(const std::string& bmecatPath);
// True when the check pass ran to its end (schema errors are written, not failures).
bool ValidateXmlFile(const std::string& bmecatPath, const std::string& schemaPath);

// Installs the section handlers of the loader into the registry.
void RegisterSectionHandlers();

// The run that the parameters choose (upload or validate only); the exit status.
int RunChosen(const RunParameters& parameters);
// The command-line program: parses the arguments, makes one run, gives the exit status;
// without arguments or without a readable BMEcat file it shows the usage.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace feldrix
