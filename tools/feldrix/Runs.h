// Runs: the upload run (optional schema validation, then one parse inside one database
// transaction that is committed or rolled back as a whole) and the validate-only run.
// A command-line run prints its closing boxes: information on stdout, errors on stderr.
#pragma once

#include <string>

#include "tools/feldrix/CommandLine.h"

namespace feldrix {

// Target namespace of the BMEcat 1.2 new-catalog schema.
inline constexpr const char* BMEcatNamespace = "http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog";

// True when the catalog was committed.
bool RunUpload(const RunParameters& parameters);
// True when the check ran to its end and found no error.
bool RunValidation(const RunParameters& parameters);
// True when the parse ran through and the transaction was committed.
bool ParseAndUpload(const std::string& bmecatPath);
// True when the check pass ran to its end (schema errors are written, not failures).
bool ValidateXmlFile(const std::string& bmecatPath, const std::string& schemaPath);

// The process's closing boxes; tests replace them to keep the output quiet.
enum class BoxKind { Information, Error };
void ShowMessageBox(BoxKind kind, const std::string& text, const std::string& caption);

// Installs the section handlers of the loader into the registry.
void RegisterSectionHandlers();

// The whole program: parses the arguments, makes one run, gives the exit status.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace feldrix
