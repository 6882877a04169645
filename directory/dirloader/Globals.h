// Globals: Dirloader's run parameters (one set per process), the command line that fills
// them, and WriteLog, the one output of the import's messages.
#pragma once

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dirloader {

struct RunParameters {
    std::string logFilePath;
    std::string xmlFilePath;
    std::string server;
    std::string port;
    std::string userName;
    std::string password;
    std::string dsxProgId;
    std::string ldapRoot;

    bool attributes = false;
    bool updateClass = false;
    bool updateAttributeValue = false;
    bool classes = false;
    bool objects = false;
    bool acl = false;
    bool removeAttributes = false;
    bool removeClasses = false;
    bool removeObjects = false;

    bool interactive = false;
};

RunParameters& Globals();

// A command line that cannot run: the program prints the reason and its usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The usage text of the unattended program.
extern const char* const usageText;

// Reads the command line's words (switch names are case-sensitive; a word that is no
// switch raises UsageError, so that a mistyped switch is not taken for no switch at all;
// empty words are passed over). A value that opens a double quote goes on over the
// following words up to the one that closes it and loses its quotes. "/LOGFILE" opens
// the log at once.
// "/PASSWORDFILE":path reads the password from the file's first line, and the variable
// PORTALIX_DIRLOADER_PASSWORD gives it when no switch does, so that it need not stand
// on the command line.
void ParseImportArguments(const std::vector<std::string>& words);

// Raises UsageError when the parsed run cannot do anything: no import file, no provider
// or no operation switch.
void CheckRunParameters();

// Appends the message and CR LF to the log file (when one is open) and hands it to the
// form's sink (when the form is in use). The message is one line: its control characters
// (a line break in an import file's value, say) are written visibly, "\r\n" and "\t"
// (platform::win::LogText), so no value can add a line that reads like an item's.
void WriteLog(const std::string& message);
void SetInteractiveLog(std::function<void(const std::string&)> sink);

// A message that ends a run: a dialog on the form; unattended, one line on the standard
// error stream and in the log, written as WriteLog writes it.
void ShowMessage(const std::string& text);
void SetMessageBox(std::function<void(const std::string&)> box);

}  // namespace dirloader
