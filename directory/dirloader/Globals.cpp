/*
 * Holds Dirloader's process-wide state in function-local statics, each created on first use: the
 * run parameters, the log stream, the form's log sink and its message box. ParseImportArguments
 * fills the parameters from the command-line words and may open the log. CheckRunParameters sees
 * only what an earlier parse stored. WriteLog and ShowMessage read the interactive flag and log
 * path from those same parameters to choose where text goes.
 */
#include "directory/dirloader/Globals.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "platform/automation/Error.h"
#include "platform/win/LogText.h"

namespace dirloader {

namespace {

std::ofstream& logFile()
{
    static std::ofstream file;
    return file;
}

std::function<void(const std::string&)>& interactiveSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

void openLog(const std::string& path)
{
    // The stream is closed and its error flags cleared before reopening, so that an earlier failed
    // open does not leave it unusable. trunc starts each run's log empty.
    logFile().close();
    logFile().clear();
    logFile().open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!logFile())
        throw platform::Error(75, "dirloader", "Path/File access error: " + path);
}

}  // namespace

const char* const usageText =
    "usage: dirloader /XMLFILE:path /SERVER:host /PORT:number /USERNAME:dn\n"
    "                 [/PASSWORD:text | /PASSWORDFILE:path] /DSX:progid [/LDAPROOT:suffix] [/LOGFILE:path]\n"
    "                 operation switches, at least one of: /ATTRIBUTES /UPDATECLASS /UPDATEATTRIBUTEVALUE\n"
    "                 /CLASSES /OBJECTS /ACL /REMOVEATTRIBUTES /REMOVECLASSES\n"
    "Switch names are upper case; a value holding blanks goes in double quotes after the colon.\n"
    "The password may also come from PORTALIX_DIRLOADER_PASSWORD. Without arguments on a display the\n"
    "form opens. Exit status: 0 every item applied, 1 an item failed or the run could not start,\n"
    "2 a usage error or a run-time error that ended the run.\n";

RunParameters& Globals()
{
    static RunParameters parameters;
    return parameters;
}

void ParseImportArguments(const std::vector<std::string>& words)
{
    RunParameters& g = Globals();
    // Only these fields and the password are reset; the log path, LDAP root and operation flags
    // keep whatever a previous call set.
    g.xmlFilePath.clear();
    g.password.clear();
    g.dsxProgId.clear();
    g.port.clear();
    g.server.clear();
    g.userName.clear();
    std::string passwordFile;
    bool passwordGiven = false;

    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        auto colon = word.find(':');
        // A word without a colon is all key with an empty value, which is how the flag switches
        // such as /ATTRIBUTES arrive.
        std::string key = colon == std::string::npos ? word : word.substr(0, colon);
        std::string value = colon == std::string::npos ? std::string() : word.substr(colon + 1);
        auto quotes = std::count(value.begin(), value.end(), '"');
        // A single quote means the value was split on blanks. For example, "/XMLFILE:\"My"
        // followed by "File.xml\"" becomes the value "\"My File.xml\"".
        if (quotes == 1) {
            // The quoted value goes on to the word that closes it (or to the end).
            while (i + 1 < words.size()) {
                value += " " + words[++i];
                if (words[i].find('"') != std::string::npos)
                    break;
            }
        }
        // When any quote is present, the first and last characters are dropped, so "\"My
        // File.xml\"" becomes "My File.xml".
        if (value.find('"') != std::string::npos && value.size() >= 2)
            value = value.substr(1, value.size() - 2);

        if (key == "/LOGFILE") {
            g.logFilePath = value;
            // The log opens as soon as the switch is read, so a bad path raises here, before later
            // words are checked.
            openLog(value);
        } else if (key == "/XMLFILE") {
            g.xmlFilePath = value;
        } else if (key == "/SERVER") {
            g.server = value;
        } else if (key == "/PORT") {
            g.port = value;
        } else if (key == "/USERNAME") {
            g.userName = value;
        } else if (key == "/PASSWORD") {
            g.password = value;
            passwordGiven = true;
        } else if (key == "/PASSWORDFILE") {
            passwordFile = value;
        } else if (key == "/DSX") {
            g.dsxProgId = value;
        } else if (key == "/LDAPROOT") {
            g.ldapRoot = value;
        } else if (key == "/ATTRIBUTES") {
            g.attributes = true;
        } else if (key == "/UPDATECLASS") {
            g.updateClass = true;
        } else if (key == "/UPDATEATTRIBUTEVALUE") {
            g.updateAttributeValue = true;
        } else if (key == "/CLASSES") {
            g.classes = true;
        } else if (key == "/OBJECTS") {
            g.objects = true;
        } else if (key == "/ACL") {
            g.acl = true;
        } else if (key == "/REMOVEATTRIBUTES") {
            g.removeAttributes = true;
        } else if (key == "/REMOVECLASSES") {
            g.removeClasses = true;
        } else if (!word.empty()) {
            throw UsageError("unknown switch " + word);
        }
    }
    // Precedence runs /PASSWORD, then /PASSWORDFILE, then the environment variable. An explicit
    // /PASSWORD: with an empty value still counts as given and blocks the other two.
    if (!passwordGiven && !passwordFile.empty()) {
        std::ifstream in(passwordFile);
        if (!in)
            throw platform::Error(53, "dirloader", "File not found: " + passwordFile);
        std::getline(in, g.password);
        // Strips the CR that a CRLF file leaves on its first line after getline removes the LF.
        if (!g.password.empty() && g.password.back() == '\r')
            g.password.pop_back();
        passwordGiven = true;
    }
    if (!passwordGiven)
        if (const char* env = std::getenv("PORTALIX_DIRLOADER_PASSWORD"))
            g.password = env;
}

void CheckRunParameters()
{
    const RunParameters& g = Globals();
    if (g.xmlFilePath.empty())
        throw UsageError("no import file: give /XMLFILE:path");
    if (g.dsxProgId.empty())
        throw UsageError("no directory provider: give /DSX:progid, for example /DSX:Dirbridge.DSX");
    if (!(g.attributes || g.updateClass || g.updateAttributeValue || g.classes || g.objects || g.acl ||
          g.removeAttributes || g.removeClasses || g.removeObjects))
        throw UsageError("no operation switch, so there is nothing to do: give at least one of /ATTRIBUTES, "
                         "/UPDATECLASS, /UPDATEATTRIBUTEVALUE, /CLASSES, /OBJECTS, /ACL, /REMOVEATTRIBUTES, "
                         "/REMOVECLASSES");
}

// Text can go to both outputs: the form's sink when in interactive mode with a sink set, and the
// file when a log path was parsed and the stream is open.
void WriteLog(const std::string& message)
{
    std::string line = platform::win::LogText(message);
    if (Globals().interactive && interactiveSink())
        interactiveSink()(line);
    if (!Globals().logFilePath.empty() && logFile().is_open()) {
        logFile() << line << "\r\n";
        // Flushing each line keeps the log complete up to the last message, even if the run ends
        // abruptly.
        logFile().flush();
    }
}

void SetInteractiveLog(std::function<void(const std::string&)> sink) { interactiveSink() = std::move(sink); }

namespace {
std::function<void(const std::string&)>& messageBox()
{
    static std::function<void(const std::string&)> box;
    return box;
}
}  // namespace

// With the form and a message box, the text goes only to the box and is not logged. Otherwise it
// goes to standard error, and WriteLog also passes it to the interactive sink if one applies.
void ShowMessage(const std::string& text)
{
    if (Globals().interactive && messageBox()) {
        messageBox()(text);
        return;
    }
    std::cerr << platform::win::LogText(text) << "\n";
    WriteLog(text);
}

void SetMessageBox(std::function<void(const std::string&)> box) { messageBox() = std::move(box); }

}  // namespace dirloader
