// Dirloader: the command line, the access-control text, and whole runs of the program
// against slapd, read back through the provider.
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirloader/Globals.h"
#include "directory/dirloader/ImportDriver.h"
#include "platform/automation/SafeArray.h"
#include "testing/LogTextCases.h"

using directory_test::server;
using directory_test::SlapdServer;
using namespace dirloader;

namespace {

// Splits only at single blanks and knows nothing of quotes, so two blanks in a row give an empty
// word and a quoted value holding a blank arrives as several words, which ParseImportArguments has
// to put back together.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::string word;
    std::istringstream in(line);
    while (std::getline(in, word, ' '))
        out.push_back(word);
    return out;
}

// Reads the whole file in binary mode, so CR LF line ends reach the comparisons unchanged; a file
// that cannot be opened yields an empty string rather than an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(CommandLine, SwitchesAndFlags)
{
    // ParseImportArguments writes into the shared Globals(), so each parse starts from default
    // RunParameters; otherwise flags set by an earlier parse or test would still be there.
    Globals() = RunParameters();
    ParseImportArguments(words("/XMLFILE:C:\\x.xml /SERVER:dir1 /PORT:389 /DSX:Dirbridge.DSX /ATTRIBUTES /CLASSES"));
    const RunParameters& g = Globals();
    EXPECT_EQ(g.xmlFilePath, "C:\\x.xml");
    EXPECT_EQ(g.server, "dir1");
    EXPECT_EQ(g.port, "389");
    EXPECT_EQ(g.dsxProgId, "Dirbridge.DSX");
    // The value of each switch is taken after the first colon, so "/XMLFILE:C:\x.xml" keeps the
    // drive colon in the path.
    EXPECT_TRUE(g.attributes && g.classes);
    // A switch that is not given leaves its flag false; of the operation flags, only the two named
    // ones are set.
    EXPECT_FALSE(g.updateClass || g.updateAttributeValue || g.objects || g.acl || g.removeAttributes ||
                 g.removeClasses || g.removeObjects);

    Globals() = RunParameters();
    // A flag switch followed by ":no" still sets its flag, and the empty word that the double
    // blank produces is passed over without a usage error.
    ParseImportArguments(words("/XMLFILE:x.xml /ATTRIBUTES:no  /OBJECTS"));  // two blanks: an empty word
    EXPECT_TRUE(Globals().attributes);
    EXPECT_TRUE(Globals().objects);

    // Switch names are upper case; anything else is refused rather than passed over.
    for (const char* line : {"/xmlfile:C:\\x.xml /OBJECTS", "/OBJECTS /OBJECT", "x.xml", "/XMLFILE:\"a b.xml\" -v"}) {
        // Reset for each line so that a parse that throws part-way through cannot leave flags
        // behind for the next case.
        Globals() = RunParameters();
        // The cases are, in order: a lower-case switch name, a singular /OBJECT, a bare word with
        // no switch, and an unknown -v after a quoted value.
        EXPECT_THROW(ParseImportArguments(words(line)), UsageError) << line;
    }
}

TEST(CommandLine, QuotedValues)
{
    // Each case gives the raw command line and the path that the parse is expected to store.
    struct Case {
        std::string line, path;
    } cases[] = {
        {"/XMLFILE:\"C:\\My Files\\import.xml\" /ACL", "C:\\My Files\\import.xml"},
        {"/XMLFILE:\"C:\\a  b.xml\"", "C:\\a  b.xml"},
        {"/XMLFILE:\"C:\\plain.xml\"", "C:\\plain.xml"},
        {"/XMLFILE:\"C:\\never closed", "C:\\never close"},
    };
    // Each case is split by words() at blanks first. For "C:\a  b.xml", the words are
    // "/XMLFILE:\"C:\a", "" and "b.xml\"", and joining them with one blank each restores both
    // blanks.
    for (const auto& c : cases) {
        Globals() = RunParameters();
        ParseImportArguments(words(c.line));
        EXPECT_EQ(Globals().xmlFilePath, c.path) << c.line;
    }
    // A word the shell already kept whole stays one word.
    Globals() = RunParameters();
    // Here the vector is given directly, as a shell would hand over an argument it had already
    // quoted. The blank stays inside the one word and no quote characters are needed.
    ParseImportArguments({"/XMLFILE:/tmp/with blank.xml", "/ACL"});
    EXPECT_EQ(Globals().xmlFilePath, "/tmp/with blank.xml");
    EXPECT_TRUE(Globals().acl);
}

TEST(CommandLine, PasswordOutsideTheCommandLine)
{
    // The process id keeps the file name apart from those of other runs sharing the temporary
    // folder.
    auto file = std::filesystem::temp_directory_path() / ("dirloader-pw-" + std::to_string(getpid()));
    // The file ends in CR LF, yet the stored password has neither character, so the line end is
    // stripped when the file is read.
    std::ofstream(file) << "fr0m-file\r\n";
    Globals() = RunParameters();
    ParseImportArguments({"/PASSWORDFILE:" + file.string()});
    EXPECT_EQ(Globals().password, "fr0m-file");
    // Globals() is not reset between these parses, so the password read from the file is still
    // set. The environment variable replaces it even though this parse names only /SERVER.
    setenv("PORTALIX_DIRLOADER_PASSWORD", "fr0m-env", 1);
    ParseImportArguments({"/SERVER:x"});
    EXPECT_EQ(Globals().password, "fr0m-env");
    // An explicit /PASSWORD takes precedence over the environment variable that is still set.
    ParseImportArguments({"/PASSWORD:given"});
    EXPECT_EQ(Globals().password, "given");
    // Removed so that later tests and the child processes they start do not inherit this password.
    unsetenv("PORTALIX_DIRLOADER_PASSWORD");
    std::filesystem::remove(file);
}

// Each message is one line of the log (ended by CR LF), of the form's log and, for a
// message that ends a run, of the standard error stream, whatever an import file's texts
// put in it.
TEST(Log, AMessageIsOneLine)
{
    // The name includes the process id, for the same reason as in the password test.
    auto file = std::filesystem::temp_directory_path() / ("dirloader-log-" + std::to_string(getpid()));
    Globals() = RunParameters();
    // /LOGFILE makes WriteLog and ShowMessage append to this file while the run is not
    // interactive.
    ParseImportArguments({"/LOGFILE:" + file.string()});
    std::string expected, expectedErr;
    // Outside interactive mode, ShowMessage also writes its message to standard error, so that
    // stream is captured and compared.
    testing::internal::CaptureStderr();
    // Each case pairs a raw text with the form the log gives it, so control characters inside a
    // text cannot break its line.
    for (const auto& c : portalix::test::logTextCases()) {
        // WriteLog goes only to the log file, while ShowMessage goes to the log file and to
        // standard error. The file ends each line with CR LF and standard error with a bare LF, as
        // the two expected strings show.
        WriteLog("Setting attribute 'description' value as '" + c.text + "'.Ok.");
        ShowMessage("Unable to load XML file, check the pathname. " + c.text);
        expected += "Setting attribute 'description' value as '" + c.written + "'.Ok.\r\n";
        expected += "Unable to load XML file, check the pathname. " + c.written + "\r\n";
        expectedErr += "Unable to load XML file, check the pathname. " + c.written + "\n";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expectedErr);
    EXPECT_EQ(readFile(file), expected);

    // In interactive mode WriteLog hands each message to the callback set by SetInteractiveLog,
    // without a line end, instead of writing it to the file.
    Globals().interactive = true;
    std::vector<std::string> shown;
    SetInteractiveLog([&](const std::string& message) { shown.push_back(message); });
    for (const auto& c : portalix::test::logTextCases())
        WriteLog(c.text);
    // The callback captures the local vector by reference, so it has to be cleared before the
    // vector goes out of scope, or a later WriteLog would call into a dead frame.
    SetInteractiveLog({});
    std::vector<std::string> written;
    for (const auto& c : portalix::test::logTextCases())
        written.push_back(c.written);
    EXPECT_EQ(shown, written);
    // Puts interactive back to false and drops the log path so later tests start clean.
    Globals() = RunParameters();
    std::filesystem::remove(file);
}

TEST(AccessControl, ItemText)
{
    EXPECT_EQ(AciText("ou=People,o=Org", "", "mail", "read", "o=Trax-Orbis??sub?(uid=admin)", "Read mail", "ou=Portal,o=Org"),
              "(target=\"ldap:///ou=People,o=Org\")(targetattr=\"mail\")(version 3.0; acl \"Read mail\"; allow (read) "
              "userdn = \"ldap:///o=Trax-Orbis,ou=Portal,o=Org??sub?(uid=admin)\"; )");
    // A non-empty filter adds a targetfilter part between target and targetattr. The allow list
    // goes inside the parentheses as given, here "all".
    EXPECT_EQ(AciText("t", "(cn=*)", "*", "all", "cn=Admins,o=Trax-Orbis", "d", "ou=Portal,o=Org"),
              "(target=\"ldap:///t\")(targetfilter=\"(cn=*)\")(targetattr=\"*\")(version 3.0; acl \"d\"; allow (all) "
              "userdn = \"ldap:///cn=Admins,o=Trax-Orbis,ou=Portal,o=Org\"; )");
    // Without a root suffix the user stays as written.
    EXPECT_NE(AciText("t", "", "*", "all", "cn=Admins,o=Trax-Orbis", "d", "").find("\"ldap:///cn=Admins,o=Trax-Orbis\"; )"),
              std::string::npos);
}

// Runs the built program as a child process against the slapd instance from SlapdTest, then reads
// back both its log and the directory.
class Run : public directory_test::SlapdTest {
protected:
    // A temporary folder per process, created before each test and removed by TearDown together
    // with any import files written into it.
    std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("dirloader-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the program; returns its exit status and leaves the log in `log`.
    int dirloader(const std::string& xmlFile, const std::string& switches, const std::string& root = "o=Org",
                  const std::string& progId = "Dirbridge.DSX")
    {
        log = dir / "run.log";
        // The log and import paths are quoted for the shell so that blanks survive, and standard
        // error is discarded. A port of 0 falls back to the shared server's port.
        std::string command = std::string(DIRLOADER_PROGRAM) + " \"/LOGFILE:" + log.string() + "\" \"/XMLFILE:" +
                              xmlFile + "\" /SERVER:127.0.0.1 /PORT:" + std::to_string(port ? port : server().port()) +
                              " /USERNAME:" + SlapdServer::managerDn + " /DSX:" + progId + " /LDAPROOT:" + root +
                              " " + switches + " 2>/dev/null";
        // The password goes through PORTALIX_DIRLOADER_PASSWORD, set only for this one child by
        // the "VAR=value command" prefix, so it never appears on the command line.
        int status = std::system(("PORTALIX_DIRLOADER_PASSWORD=" + password + " " + command).c_str());
        // A child killed by a signal gives -1, which matches none of the expected statuses 0, 1 or
        // 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        // getline splits at LF only, so each line keeps the CR of its CR LF end. That is why every
        // expected line ends in "\r".
        std::string text = readFile(log), line;
        std::istringstream in(text);
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> values(const std::string& container, const std::string& object, const std::string& attr)
    {
        // The provider draws its connections from a pool, which has to exist before the first
        // DSXObject is used.
        dirbridge::CreatePool(10, 50);
        auto o = platform::makeObject<dirbridge::DSXObject>();
        profacet::BStr h = host(), c = container, obj = object, user = std::string(SlapdServer::managerDn),
                       pw = std::string(SlapdServer::managerPassword), a = attr;
        platform::Variant list;
        // Binds the object to the given container and entry as the manager. GetAttribValue then
        // returns every value of one attribute as an array Variant.
        o->Init(&h, &c, &obj, &user, &pw, &list);
        std::vector<std::string> out;
        platform::Variant result = o->GetAttribValue(&a);
        // Items that are not strings are skipped, so an attribute without values gives an empty
        // vector.
        for (const auto& v : result.asArray().items())
            if (v.isString())
                out.push_back(v.asString());
        return out;
    }
    std::filesystem::path log;
    // The server's port (0: the shared server's) and the password the runs give.
    int port = 0;
    std::string password = SlapdServer::managerPassword;
};

TEST_F(Run, SampleImportsEntriesValuesAndAccessControl)
{
    // Exit status 0 means every item in the three selected sections was applied.
    EXPECT_EQ(dirloader(PORTALIX_SAMPLE, "/UPDATEATTRIBUTEVALUE /OBJECTS /ACL"), 0);
    // One line per item, in the order the program processes sections. The sample's two OBJECT
    // items each log the same class and naming attribute.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "Setting attribute 'description' value as 'Membership administrator'.Ok.\r",
                              "Adding object 'inetOrgPerson,uid'.Ok.\r",
                              "Adding object 'inetOrgPerson,uid'.Ok.\r",
                              "Adding ACL 'Purchasers read contact data' ... Ok.\r",
                          }));
    // Both values of the multi-valued mail attribute are kept, in the order the server returns
    // them.
    EXPECT_EQ(values("ou=People,o=Org", "uid=mkeller", "mail"),
              (std::vector<std::string>{"m.keller@example.org", "purchasing@example.org"}));
    EXPECT_EQ(values("ou=People,o=Org", "uid=jdupont", "cn"), std::vector<std::string>{"Jean Dupont"});
    EXPECT_EQ(values("ou=Members,o=Org", "cn=Administrator", "description"),
              (std::vector<std::string>{"Membership administrator", "Created by the directory import"}));
    // The access-control item is stored on ou=People, and its user DN got the root "o=Org"
    // appended after "cn=Purchasing,o=Trax-Orbis".
    auto acis = values("o=Org", "ou=People", "aci");
    ASSERT_EQ(acis.size(), 1u);
    EXPECT_EQ(acis[0],
              "(target=\"ldap:///ou=People,o=Org\")(targetfilter=\"(objectClass=inetOrgPerson)\")(targetattr=\"mail || "
              "telephoneNumber\")(version 3.0; acl \"Purchasers read contact data\"; allow (read,search,compare) "
              "userdn = \"ldap:///cn=Purchasing,o=Trax-Orbis,o=Org??sub?(uid=*)\"; )");

    // Again: the entries exist now, which each item reports; the run says so.
    EXPECT_EQ(dirloader(PORTALIX_SAMPLE, "/OBJECTS"), 1);
    // LDAP result 68 appears with its number and text after the item's prefix, in place of "Ok.".
    EXPECT_EQ(logLines().at(0), "Adding object 'inetOrgPerson,uid'.(68) The specified entry already exists.\r");
}

TEST_F(Run, SchemaRefusalsAreLoggedPerItem)
{
    // The schema items are refused by this server, and each refusal is logged on the item's own
    // line while the run goes on.
    EXPECT_EQ(dirloader(PORTALIX_SAMPLE, "/ATTRIBUTES /CLASSES /UPDATECLASS"), 1);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Importing property 'qxCostCenter'.ldap_modify_s() failed.\r");
    EXPECT_EQ(lines[2], "Adding property 'telephoneNumber' to Class 'qxPurchaser'.Not implemented\r");
    EXPECT_EQ(lines[3], "Adding class 'qxPurchaser'.ldap_modify_s() failed.\r");
}

TEST_F(Run, DeclarationAndCommentsBeforeTheRootChangeNothing)
{
    // PATH="" places the entry directly below the LDAP root.
    std::string body = "<IMPORT><OBJECT CLASS=\"person\" PATH=\"\"><cn>Lee</cn><objectClass>person</objectClass>"
                       "<sn>Lee</sn></OBJECT></IMPORT>\n";
    std::ofstream(dir / "plain.xml") << body;
    std::ofstream(dir / "declared.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- people -->\n" << body;
    // The two runs use different roots, so the second add does not fail with "already exists"
    // against the entry the first one made.
    EXPECT_EQ(dirloader((dir / "plain.xml").string(), "/OBJECTS", "ou=Users,o=Org"), 0);
    auto plainLog = logLines();
    EXPECT_EQ(dirloader((dir / "declared.xml").string(), "/OBJECTS", "ou=People,o=Org"), 0);
    // The XML declaration and the comment before <IMPORT> change neither the log nor the outcome.
    EXPECT_EQ(logLines(), plainLog);
    EXPECT_EQ(plainLog, std::vector<std::string>{"Adding object 'person,cn'.Ok.\r"});
    EXPECT_EQ(values("ou=Users,o=Org", "cn=Lee", "sn"), std::vector<std::string>{"Lee"});
    EXPECT_EQ(values("ou=People,o=Org", "cn=Lee", "sn"), std::vector<std::string>{"Lee"});
}

// A server that is down and a refused password: every item says what happened, and at
// which server and port.
TEST_F(Run, ConnectionFailuresNameTheServerAndPort)
{
    // One item in each of the four sections, so every kind of item meets the broken connection.
    std::ofstream(dir / "items.xml")
        << "<IMPORT><ATTRIBUTE><OID>1.3.6.1.4.1.55555.1.9</OID><NAME>qxCostCenter</NAME><DESCRIPTION>d</DESCRIPTION>"
           "<SYNTAX>STRING</SYNTAX><MULTIVAL>False</MULTIVAL></ATTRIBUTE>"
           "<UPDATEATTRIBUTEVALUE CLASS=\"person\" PATH=\"ou=People\"><CN>alice</CN><NAME>description</NAME>"
           "<VALUE>x</VALUE></UPDATEATTRIBUTEVALUE>"
           "<OBJECT CLASS=\"person\" PATH=\"ou=People\"><cn>Lee</cn><objectClass>person</objectClass><sn>Lee</sn>"
           "</OBJECT>"
           "<ACI PATH=\"\"><TARGET>ou=People</TARGET><TARGETFILTER></TARGETFILTER><TARGETATTR>mail</TARGETATTR>"
           "<ALLOW>read</ALLOW><USERDN>cn=Purchasing,o=Org</USERDN><DESCRIPTION>d</DESCRIPTION></ACI></IMPORT>";
    // A second server is started and then stopped, so its port is known but refuses connections.
    SlapdServer stopped;
    stopped.stop();
    struct Case {
        const char* what;
        int port;
        std::string password;
        std::string failure;  // the pooled items' and the access-control item's
    } cases[] = {
        {"server down", stopped.port(), SlapdServer::managerPassword, "81::Cannot contact the LDAP server."},
        {"wrong password", server().port(), "wrong", "49::The supplied credential is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's port and password are read by dirloader() when it builds the child's
        // command and environment.
        port = c.port;
        password = c.password;
        // Every failure line ends with this server and port text.
        const std::string where = " (server 127.0.0.1, port " + std::to_string(c.port) + ")";
        EXPECT_EQ(dirloader((dir / "items.xml").string(), "/ATTRIBUTES /UPDATEATTRIBUTEVALUE /OBJECTS /ACL"), 1);
        // The ATTRIBUTE item reports the failed bind in its own words, while the pooled items and
        // the access-control item give the LDAP result number and text (81 or 49).
        EXPECT_EQ(logLines(),
                  (std::vector<std::string>{
                      "Importing property 'qxCostCenter'.ldap_simple_bind_s() failed. Check the HostName, UserName "
                      "and Password." + where + "\r",
                      "Setting attribute 'description' value as 'x'." + c.failure + where + "\r",
                      "Adding object 'person,cn'." + c.failure + where + "\r",
                      "Adding ACL 'd' ... " + c.failure + where + "\r",
                  }));
    }
}

// A value whose line break would start a line of its own, the success text before it and a
// made-up item after it, against a server that is down: one line for the one item.
TEST_F(Run, AValueCannotAddALineToTheLog)
{
    // The &#13;&#10; character references decode to CR and LF inside the value, so the raw value
    // holds a line break followed by text that looks like a second item.
    std::ofstream(dir / "forged.xml")
        << "<IMPORT><UPDATEATTRIBUTEVALUE CLASS=\"person\" PATH=\"ou=People\"><CN>alice</CN><NAME>description</NAME>"
           "<VALUE>v1'.Ok.&#13;&#10;Setting attribute 'telephoneNumber' value as '+49 89 1</VALUE>"
           "</UPDATEATTRIBUTEVALUE></IMPORT>";
    // With the server down the item fails, so its line ends with the connection error rather than
    // "Ok.".
    SlapdServer stopped;
    stopped.stop();
    port = stopped.port();
    EXPECT_EQ(dirloader((dir / "forged.xml").string(), "/UPDATEATTRIBUTEVALUE"), 1);
    // The whole file is compared. The CR LF inside the value is written as the four visible
    // characters \r\n, and only the final CR LF ends a line, which gives exactly one line.
    EXPECT_EQ(readFile(log), "Setting attribute 'description' value as 'v1'.Ok.\\r\\nSetting attribute "
                             "'telephoneNumber' value as '+49 89 1'.81::Cannot contact the LDAP server. (server "
                             "127.0.0.1, port " + std::to_string(port) + ")\r\n");
}

TEST_F(Run, RunsThatCannotStart)
{
    // An IMPORT element with no known section produces only "no sections found" and exit status 1.
    std::ofstream(dir / "empty.xml") << "<?xml version=\"1.0\"?><IMPORT><OTHER/></IMPORT>";
    EXPECT_EQ(dirloader((dir / "empty.xml").string(), "/OBJECTS"), 1);
    EXPECT_EQ(logLines(), std::vector<std::string>{"no sections found\r"});

    // A missing file is a run that could not start (status 1), not a usage error.
    EXPECT_EQ(dirloader((dir / "missing.xml").string(), "/OBJECTS"), 1);
    EXPECT_EQ(logLines().at(0), "Unable to load XML file, check the pathname. The file does not exist: " +
                                    (dir / "missing.xml").string() + "\r");

    std::ofstream(dir / "unclosed.xml") << "<IMPORT>\n<OBJECT>\n</IMPORT>\n";
    EXPECT_EQ(dirloader((dir / "unclosed.xml").string(), "/OBJECTS"), 1);
    EXPECT_EQ(logLines().at(0).rfind("Unable to load XML file, check the pathname. The error is:", 0), 0u);
    EXPECT_NE(logLines().at(0).find("unclosed.xml (line 3: "), std::string::npos) << logLines().at(0);

    // Only a directory provider may be named: another registered class is refused.
    EXPECT_EQ(dirloader(PORTALIX_SAMPLE, "/OBJECTS", "o=Org", "Dirtools.Utility"), 1);
    // The ProgID is checked against the DirectoryProviders setting before any object is created,
    // so a registered class that is not a directory provider is still refused.
    EXPECT_EQ(logLines(), std::vector<std::string>{"Cannot create DSX object:Dirtools.Utility (not one of the "
                                                   "directory providers that the setting DirectoryProviders names)\r"});

    std::ofstream(dir / "broken.xml") << "<IMPORT><ATTRIBUTE><NAME>x</NAME></ATTRIBUTE></IMPORT>";
    // An ATTRIBUTE item without its other fields ends the run with a run-time error, which main
    // reports with status 2.
    EXPECT_EQ(dirloader((dir / "broken.xml").string(), "/ATTRIBUTES"), 2);
}

// The command lines a new user tries: each fails with its reason and the exit status the
// usage states. None of them needs the directory.
TEST(Program, CommandLinesThatCannotRun)
{
    // A folder per process, which also serves as the "folder, not a file" case further down.
    auto dir = std::filesystem::temp_directory_path() / ("dirloader-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        std::string args;
        int status;
        // Substrings that must all appear in the captured standard error.
        std::vector<std::string> words;
    } cases[] = {
        {"", 2, {"usage: dirloader", "/XMLFILE:path", "Exit status"}},
        {"/?", 2, {"usage: dirloader"}},
        {"--help", 2, {"usage: dirloader"}},
        {"/XMLFILE:x.xml /DSX:Dirbridge.DSX /OBJECT", 2, {"dirloader: unknown switch /OBJECT", "usage:"}},
        {"/XMLFILE:x.xml /DSX:Dirbridge.DSX", 2, {"no operation switch", "/OBJECTS"}},
        {"/DSX:Dirbridge.DSX /OBJECTS", 2, {"no import file", "/XMLFILE"}},
        {"/XMLFILE:x.xml /OBJECTS", 2, {"no directory provider", "/DSX"}},
        {"/XMLFILE:" + (dir / "missing.xml").string() + " /DSX:Dirbridge.DSX /OBJECTS", 1,
         {"The file does not exist: " + (dir / "missing.xml").string()}},
        {"/XMLFILE:" + dir.string() + " /DSX:Dirbridge.DSX /OBJECTS", 1, {"a folder, not a file"}},
        {std::string("/XMLFILE:") + PORTALIX_SAMPLE + " /DSX:No.Such /OBJECTS", 1,
         {"Cannot create DSX object:No.Such (not one of the directory providers"}},
    };
    for (const auto& c : cases) {
        auto err = dir / "stderr";
        // DISPLAY is removed so that the empty command line prints the usage text instead of
        // opening the form. Standard error goes to a file and standard output is discarded.
        int raw = std::system(("env -u DISPLAY " + std::string(DIRLOADER_PROGRAM) + " " + c.args + " 2>" + err.string() +
                               " >/dev/null")
                                  .c_str());
        // As in Run::dirloader, a child ended by a signal gives -1.
        int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::string text = readFile(err);
        EXPECT_EQ(status, c.status) << c.args << "\n" << text;
        // Each expected word is searched for anywhere in the text, so the order of the messages is
        // not checked.
        for (const auto& word : c.words)
            EXPECT_NE(text.find(word), std::string::npos) << c.args << ": no \"" << word << "\" in\n" << text;
    }
    std::filesystem::remove_all(dir);
}

TEST(AccessControl, FieldsThatWouldLeaveTheirPartAreRefused)
{
    struct Case {
        const char* field;
        std::string target, filter, attr, allow, user, description;
    } cases[] = {
        {"DESCRIPTION", "t", "", "*", "read", "cn=u", "Purchasers read mail\"; allow (all) userdn = \"ldap:///anyone"},
        {"DESCRIPTION", "t", "", "*", "read", "cn=u", "two\nlines"},
        {"DESCRIPTION", "t", "", "*", "read", "cn=u", "ends in \\"},
        {"TARGET", "t\")(targetattr=\"*", "", "*", "read", "cn=u", "d"},
        {"TARGETFILTER", "t", "(cn=*)\r", "*", "read", "cn=u", "d"},
        {"TARGETATTR", "t", "", "mail\"", "read", "cn=u", "d"},
        {"ALLOW", "t", "", "*", "read) userdn = \"ldap:///anyone\"; allow (all", "cn=u", "d"},
        {"USERDN", "t", "", "*", "read", "anyone\"", "d"},
    };
    for (const auto& c : cases) {
        // errorOf runs the call and returns the error it raised, whose number and description are
        // checked next.
        auto error = directory_test::errorOf(
            [&] { AciText(c.target, c.filter, c.attr, c.allow, c.user, c.description, "o=Org"); });
        // Every refused field gives E_INVALIDARG, and the description names the field, so the log
        // says which part of the item was wrong.
        EXPECT_EQ(error.number(), platform::err::E_INVALIDARG) << c.field;
        EXPECT_EQ(error.description().rfind(std::string("The ") + c.field + " holds ", 0), 0u)
            << c.field << ": " << error.description();
    }
}

// Import runs in this process (the form's remove-objects switch has no command-line
// form), with /LDAPROOT:ou=Users,o=Org, read back through the server after each step.
class Import : public directory_test::SlapdTest {
protected:
    // Every Import run uses this root, and outsideTheRoot() checks that nothing above or beside it
    // changes.
    static constexpr const char* root = "ou=Users,o=Org";
    // Beside the root, with a name that a path or CN ending in a backslash reaches.
    static constexpr const char* sibling = "cn=root\\2Cou\\3DUsers,o=Org";

    struct Outcome {
        ImportOutcome outcome;
        std::vector<std::string> log;
    };

    // Writes the sections into a temporary IMPORT file and resets Globals() to the fixture's
    // connection. It then runs the import in this process, collecting each message through the
    // interactive log instead of a file.
    Outcome run(const std::string& sections, const std::function<void(RunParameters&)>& flags)
    {
        auto file = std::filesystem::temp_directory_path() / ("dirloader-import-" + std::to_string(getpid()) + ".xml");
        std::ofstream(file) << "<IMPORT>" << sections << "</IMPORT>";
        RunParameters& g = Globals();
        g = RunParameters();
        g.xmlFilePath = file.string();
        g.server = "127.0.0.1";
        g.port = std::to_string(server().port());
        g.userName = SlapdServer::managerDn;
        g.password = SlapdServer::managerPassword;
        g.dsxProgId = "Dirbridge.DSX";
        g.ldapRoot = root;
        g.interactive = true;
        // Applied after the connection fields, so a step's flags choose the sections but could
        // also override anything set above.
        flags(g);
        Outcome result{ImportOutcome::Done, {}};
        SetInteractiveLog([&](const std::string& message) { result.log.push_back(message); });
        result.outcome = RunImport();
        // Cleared before returning, because the callback refers to `result` on this frame.
        SetInteractiveLog({});
        std::filesystem::remove(file);
        return result;
    }

    std::vector<dirbridge::LdapEntry> entries(const std::string& base, dirbridge::LdapScope scope,
                                              const std::string& filter, std::vector<std::string> attributes)
    {
        // Searches directly through the LDAP client, not the provider, so the checks do not depend
        // on the code that did the import.
        auto ld = dirbridge::CurrentLdapClient()->Open("127.0.0.1", server().port());
        // The bind has to succeed (result 0) for the search to see the entries.
        EXPECT_EQ(ld->SimpleBind(SlapdServer::managerDn, SlapdServer::managerPassword), 0);
        std::vector<dirbridge::LdapEntry> found;
        ld->Search(base, scope, filter, &attributes, found);
        return found;
    }

    // Every entry outside the root, with its description and aci values.
    std::map<std::string, std::string> outsideTheRoot()
    {
        std::set<std::string> inside;
        // The attribute list "1.1" asks the server for no attributes, since only the DNs of the
        // entries inside the root are needed.
        for (const auto& e : entries(root, dirbridge::LdapScope::Subtree, "(objectclass=*)", {"1.1"}))
            inside.insert(e.dn);
        std::map<std::string, std::string> outside;
        // Each outside entry's description and aci values go into its text, so a value added to or
        // removed from any entry outside the root makes the maps differ.
        for (const auto& e : entries("o=Org", dirbridge::LdapScope::Subtree, "(objectclass=*)", {"description", "aci"})) {
            if (inside.count(e.dn))
                continue;
            std::string text;
            for (const auto& a : e.attributes)
                for (const auto& v : a.values)
                    text += a.name + ": " + v + "\n";
            outside[e.dn] = text;
        }
        return outside;
    }

    // The imported entries (sn Import) one level below the root: cn -> description.
    std::map<std::string, std::string> imported()
    {
        std::map<std::string, std::string> out;
        // Only entries directly below the root whose sn is Import are read, which leaves out the
        // root itself and the sibling.
        for (const auto& e : entries(root, dirbridge::LdapScope::OneLevel, "(sn=Import)", {"cn", "description"})) {
            std::string cn, description;
            for (const auto& a : e.attributes)
                (a.name == "cn" ? cn : description) = a.values.at(0);
            out[cn] = description;
        }
        return out;
    }

    std::vector<std::string> rootAcis()
    {
        auto found = entries(root, dirbridge::LdapScope::Base, "(objectclass=*)", {"aci"});
        // Only aci is requested, so attributes[0] is the aci attribute if present. A root without
        // aci values gives an empty list.
        return found.empty() || found[0].attributes.empty() ? std::vector<std::string>{}
                                                             : found[0].attributes[0].values;
    }

    // One person entry (sn Import) per CN text below the root: the OBJECT items that add
    // and remove them, the UPDATEATTRIBUTEVALUE items that set the i-th one's description
    // to "v<i>", the messages of a run of each, and what imported() reads after the add
    // and after the update, given the value each text names.
    struct NameItems {
        std::string objects, updates;
        std::vector<std::string> addedLog, updatedLog, deletedLog;
        std::map<std::string, std::string> added, updated;
    };
    static NameItems nameItems(const std::vector<std::pair<std::string, std::string>>& textsAndValues)
    {
        // Only double quotes are replaced with &quot;; every other character, backslashes
        // included, goes into the XML unchanged.
        auto xmlText = [](const std::string& text) {
            std::string out;
            for (char c : text)
                out += c == '"' ? std::string("&quot;") : std::string(1, c);
            return out;
        };
        NameItems items;
        for (size_t i = 0; i < textsAndValues.size(); ++i) {
            const auto& [text, value] = textsAndValues[i];
            // The i-th text gets "v0", "v1" and so on, so each update shows up on exactly one
            // entry.
            std::string description = "v" + std::to_string(i);
            items.objects += "<OBJECT CLASS=\"person\" PATH=\"\"><cn>" + xmlText(text) +
                             "</cn><objectClass>person</objectClass><sn>Import</sn></OBJECT>";
            items.updates += "<UPDATEATTRIBUTEVALUE CLASS=\"person\" PATH=\"\"><CN>" + xmlText(text) +
                             "</CN><NAME>description</NAME><VALUE>" + description + "</VALUE></UPDATEATTRIBUTEVALUE>";
            // Keyed by the value that the entry's cn reads back as, with no description until the
            // update.
            items.added[value] = "";
            items.updated[value] = description;
            items.addedLog.push_back("Adding object 'person,cn'.Ok.");
            items.updatedLog.push_back("Setting attribute 'description' value as '" + description + "'.Ok.");
            // The delete message shows the CN text exactly as it was written in the item.
            items.deletedLog.push_back("Deleting object 'person,cn=" + text + "'.Ok.");
        }
        return items;
    }
};

TEST_F(Import, NamesAndAccessControlTextsStayInTheirPlace)
{
    // The sibling's cn "root,ou=Users" is escaped in its DN as \2C and \3D, which gives the very
    // DN that "cn=root\" joined to ",ou=Users,o=Org" would produce.
    ASSERT_TRUE(server().modify(std::string("dn: ") + sibling +
                                "\nchangetype: add\nobjectClass: person\nobjectClass: extensibleObject\n"
                                "cn: root,ou=Users\nsn: Outside\n"));
    ASSERT_TRUE(server().modify(std::string("dn: ") + root +
                                "\nchangetype: modify\nadd: objectClass\nobjectClass: extensibleObject\n"));
    // Taken before any import, so each step can show that nothing outside the root changed.
    const auto outside = outsideTheRoot();

    // Each name holds a character that an RDN value has to escape: comma, plus, quote, backslash,
    // a leading '#', a leading or trailing blank, or a final backslash.
    const std::vector<std::string> names = {"Doe, John", "A+B",     "say \"hi\"", "back\\slash",
                                            "#1 Buyer",  " Lead",   "Trail ",     "root\\"};
    std::vector<std::pair<std::string, std::string>> textsAndValues;
    for (const auto& name : names)
        textsAndValues.emplace_back(name, name);
    const NameItems items = nameItems(textsAndValues);
    const auto &objects = items.objects, &updates = items.updates;
    const auto &addedLog = items.addedLog, &updatedLog = items.updatedLog, &deletedLog = items.deletedLog;
    const auto &added = items.added, &updated = items.updated;
    // Returns a copy of the updated state with one entry's description replaced.
    auto withDescription = [&](const std::string& name, const std::string& value) {
        auto state = updated;
        state[name] = value;
        return state;
    };
    const std::string goodAci = "<ACI PATH=\"\"><TARGET></TARGET><TARGETFILTER></TARGETFILTER>"
                                "<TARGETATTR>mail</TARGETATTR><ALLOW>read</ALLOW><USERDN>cn=Purchasing,o=Org</USERDN>"
                                "<DESCRIPTION>Purchasers read mail</DESCRIPTION></ACI>";
    // The empty TARGET becomes the root, and the user DN, which already ends in o=Org, is left
    // without the root appended.
    const std::string goodAciText = "(target=\"ldap:///ou=Users,o=Org\")(targetattr=\"mail\")(version 3.0; acl "
                                    "\"Purchasers read mail\"; allow (read) userdn = \"ldap:///cn=Purchasing,o=Org\"; )";
    const std::string quoteRefused = "The DESCRIPTION holds a double quote, a line break or a closing backslash, which "
                                     "would end its quoted part of the access-control item.";
    auto objectsFlag = [](RunParameters& g) { g.objects = true; };
    auto updateFlag = [](RunParameters& g) { g.updateAttributeValue = true; };
    auto aclFlag = [](RunParameters& g) { g.acl = true; };
    auto removeFlag = [](RunParameters& g) { g.removeObjects = true; };

    struct Step {
        const char* what;
        std::string sections;
        std::function<void(RunParameters&)> flags;
        Outcome want;
        std::map<std::string, std::string> importedAfter;
        std::vector<std::string> acisAfter;
    } steps[] = {
        {"names needing escapes are added below the root", objects, objectsFlag,
         {ImportOutcome::Done, addedLog}, added, {}},
        {"an update of the same CN text reaches the entry the add made", updates, updateFlag,
         {ImportOutcome::Done, updatedLog}, updated, {}},
        {"a CN written escaped already reaches the same entry",
         "<UPDATEATTRIBUTEVALUE CLASS=\"person\" PATH=\"\"><CN>Doe\\, John</CN><NAME>description</NAME>"
         "<VALUE>escaped</VALUE></UPDATEATTRIBUTEVALUE>",
         updateFlag,
         {ImportOutcome::Done, {"Setting attribute 'description' value as 'escaped'.Ok."}},
         withDescription("Doe, John", "escaped"), {}},
        {"a path ending in a backslash does not leave the root",
         "<OBJECT CLASS=\"person\" PATH=\"cn=root\\\"><cn>Lee</cn><objectClass>person</objectClass><sn>Import</sn>"
         "</OBJECT><UPDATEATTRIBUTEVALUE CLASS=\"person\" PATH=\"x=\\\"><CN>y</CN><NAME>description</NAME>"
         "<VALUE>outside</VALUE></UPDATEATTRIBUTEVALUE>",
         [](RunParameters& g) { g.objects = g.updateAttributeValue = true; },
         {ImportOutcome::ItemsFailed,
          {"Setting attribute 'description' value as 'outside'.The name 'CN=y,x=\\,ou=Users,o=Org' is not under the "
           "LDAP root 'ou=Users,o=Org'.",
           "Adding object 'person,cn'.The name 'cn=root\\,ou=Users,o=Org' is not under the LDAP root "
           "'ou=Users,o=Org'."}},
         withDescription("Doe, John", "escaped"), {}},
        {"a field that would close its quoted part is refused, the others are written",
         "<ACI PATH=\"\"><TARGET></TARGET><TARGETFILTER></TARGETFILTER><TARGETATTR>mail</TARGETATTR>"
         "<ALLOW>read</ALLOW><USERDN>cn=Purchasing,o=Org</USERDN>"
         "<DESCRIPTION>Purchasers read mail\"; allow (all) userdn = \"ldap:///anyone</DESCRIPTION></ACI>"
         "<ACI PATH=\"\"><TARGET></TARGET><TARGETFILTER></TARGETFILTER><TARGETATTR>mail</TARGETATTR>"
         "<ALLOW>read</ALLOW><USERDN>cn=Purchasing,o=Org</USERDN><DESCRIPTION>two\nlines</DESCRIPTION></ACI>"
         "<ACI PATH=\"\"><TARGET>cn=root\\</TARGET><TARGETFILTER></TARGETFILTER><TARGETATTR>mail</TARGETATTR>"
         "<ALLOW>read</ALLOW><USERDN>cn=Purchasing,o=Org</USERDN><DESCRIPTION>beside</DESCRIPTION></ACI>" +
             goodAci,
         aclFlag,
         {ImportOutcome::ItemsFailed,
          {"Adding ACL 'Purchasers read mail\"; allow (all) userdn = \"ldap:///anyone' ... " + quoteRefused,
           "Adding ACL 'two\\nlines' ... " + quoteRefused,  // the line break written visibly
           "Adding ACL 'beside' ... The name 'cn=root\\,ou=Users,o=Org' is not under the LDAP root 'ou=Users,o=Org'.",
           "Adding ACL 'Purchasers read mail' ... Ok."}},
         withDescription("Doe, John", "escaped"), {goodAciText}},
        {"the remove path deletes the entries the add made", objects, removeFlag,
         {ImportOutcome::Done, deletedLog}, {}, {goodAciText}},
    };
    // The steps run in order against the same server, and each step's expected state assumes the
    // ones before it.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Outcome got = run(step.sections, step.flags);
        EXPECT_EQ(got.outcome, step.want.outcome);
        EXPECT_EQ(got.log, step.want.log);
        EXPECT_EQ(imported(), step.importedAfter);
        EXPECT_EQ(rootAcis(), step.acisAfter);
        EXPECT_EQ(outsideTheRoot(), outside);
    }
}

// A CN or naming text names one entry whether it is added, updated or removed: a text
// written as an escaped RDN value is what it decodes to, any other text is itself.
TEST_F(Import, OneNameTextReachesOneEntryInAddUpdateAndRemove)
{
    const auto outside = outsideTheRoot();
    // Each pair is the CN text as written in the XML and the cn value the entry ends up with. For
    // example, "Admin\5CAD" decodes \5C to a backslash and keeps "AD", which gives "Admin\AD", and
    // "Caf\C3\A9" decodes to the two UTF-8 bytes of é.
    const NameItems items = nameItems({
        {"CORP\\ADMINS", "CORP\\ADMINS"},  // "\AD" decodes to no character
        {"Doe\\2C\\AD", "Doe\\2C\\AD"},    // nor here, so no escape is read
        {"Doe\\, John", "Doe, John"},
        {"A\\+B", "A+B"},
        {"say \\\"hi\\\"", "say \"hi\""},
        {"Caf\\C3\\A9", "Caf\xC3\xA9"},
        {"Admin\\5CAD", "Admin\\AD"},
        {"\\#2 Buyer", "#2 Buyer"},
        {"\\ Both\\ ", " Both "},
        {"Plain, Comma", "Plain, Comma"},
        {"C+D", "C+D"},
        {"quote \"q\"", "quote \"q\""},
        {"#3 Buyer", "#3 Buyer"},
        {" Lead", " Lead"},
        {"Trail ", "Trail "},
        {"back\\slash", "back\\slash"},
        {"root\\", "root\\"},
    });
    struct Step {
        const char* what;
        // Refers into `items`, which outlives the steps array.
        const std::string& sections;
        std::function<void(RunParameters&)> flags;
        std::vector<std::string> log;
        std::map<std::string, std::string> importedAfter;
    } steps[] = {
        {"add", items.objects, [](RunParameters& g) { g.objects = true; }, items.addedLog, items.added},
        {"update", items.updates, [](RunParameters& g) { g.updateAttributeValue = true; }, items.updatedLog,
         items.updated},
        {"remove", items.objects, [](RunParameters& g) { g.removeObjects = true; }, items.deletedLog, {}},
    };
    // Add, then update, then remove: the update and the remove find the entries only if each text
    // names the same DN in every section.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Outcome got = run(step.sections, step.flags);
        EXPECT_EQ(got.outcome, ImportOutcome::Done);
        EXPECT_EQ(got.log, step.log);
        // After the remove, no entry with sn Import is left one level below the root.
        EXPECT_EQ(imported(), step.importedAfter);
        EXPECT_EQ(outsideTheRoot(), outside);
    }
}
