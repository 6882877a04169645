// Upload: multipart bodies split into fields and files, texts in the session's code page,
// hostile file names and bodies, and files written only inside the named folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/omrial/Upload.h"
#include "platform/asp/Request.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"

namespace fs = std::filesystem;
using omrial::Upload;
using platform::Variant;
using namespace std::string_literals;

namespace {

const std::string CRLF = "\r\n";
// The parts of each body are separated by "--" followed by this boundary, as the Content-Type
// header announces.
const std::string kBoundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
const std::string kMultipart = "multipart/form-data; boundary=" + kBoundary;

// The settings file of this test program, so that a test can lower the upload limit; named
// before main, so before the settings are first read.
const fs::path kSettings = [] {
    // The process id in the name keeps concurrent runs of this program from sharing a settings
    // file.
    fs::path file = fs::temp_directory_path() / ("omrial-upload-settings-" + std::to_string(::getpid()) + ".ini");
    ::setenv("PORTALIX_SETTINGS", file.c_str(), 1);
    return file;
}();

// A multipart body as a browser writes it.
struct Body {
    // Each part starts with "--" and the boundary. close() adds the final boundary ending in "--",
    // and a body taken from text without close() is left unterminated on purpose.
    std::string text;
    Body& field(const std::string& name, const std::string& value)
    {
        text += "--" + kBoundary + CRLF + "Content-Disposition: form-data; name=\"" + name + "\"" + CRLF + CRLF + value + CRLF;
        return *this;
    }
    Body& file(const std::string& name, const std::string& fileName, const std::string& bytes,
               const std::string& type = "application/octet-stream")
    {
        text += "--" + kBoundary + CRLF + "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
                "\"" + CRLF + "Content-Type: " + type + CRLF + CRLF + bytes + CRLF;
        return *this;
    }
    std::string close() const { return text + "--" + kBoundary + "--" + CRLF; }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each element of the array is one byte Variant, so the string gets exactly one char per element.
std::string bytesOf(const platform::SafeArray& a)
{
    std::string s;
    for (const auto& v : a.items())
        s += static_cast<char>(v.asByte());
    return s;
}

// Every path below `root`, as text relative to it.
std::vector<std::string> tree(const fs::path& root)
{
    std::vector<std::string> out;
    // recursive_directory_iterator does not follow directory symlinks by default, so a link shows
    // as one entry and its target's contents are not listed.
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string());
    // The paths are sorted, so the expected lists can be written in a fixed order.
    std::sort(out.begin(), out.end());
    return out;
}

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name give each test a folder of its own. PORTALIX_HOME points at
        // its "home", where the error log is later read.
        dir = fs::temp_directory_path() / ("omrial-upload-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears anything left by an aborted earlier run with the same process id
        // and test name.
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "files");
        ::setenv("PORTALIX_HOME", (dir / "home").c_str(), 1);
    }
    void TearDown() override
    {
        // The request scope ends before its files are removed. The settings file is deleted, so a
        // limit written by one test does not reach the next.
        scope.reset();
        fs::remove(kSettings);
        fs::remove_all(dir);
    }

    // One request with this body; the Upload is made inside its scope.
    std::shared_ptr<Upload> post(const std::string& body, int32_t lcid = 1033, const std::string& type = kMultipart)
    {
        request = std::make_shared<platform::asp::Request>();
        request->setMethod("POST");
        request->setBody(type, body);
        session = std::make_shared<platform::asp::Session>("S1");
        session->LCID = lcid;
        // The old scope is reset before the new one is made, so two request scopes never exist
        // together.
        scope.reset();
        // The request goes first and the session fourth among the intrinsics; the others stay
        // empty.
        scope = std::make_unique<platform::context::RequestScope>(
            platform::context::Intrinsics{Variant(request), {}, {}, Variant(session), {}});
        // The Upload must be made inside the scope, because creating it outside a request raises
        // an error.
        return platform::makeObject<Upload>();
    }

    // The error a call raises (number 0 when none).
    template <class F>
    static platform::Error errorOf(F&& f)
    {
        try {
            f();
        } catch (const platform::Error& e) {
            return e;
        }
        return platform::Error();
    }

    fs::path dir;
    std::shared_ptr<platform::asp::Request> request;
    std::shared_ptr<platform::asp::Session> session;
    std::unique_ptr<platform::context::RequestScope> scope;
};

}  // namespace

TEST_F(UploadTest, FieldsAndFilesOfABrowserForm)
{
    // The s suffix keeps the embedded NULs. The content also holds CR LF pairs, a 0xFF byte and a
    // line that starts with "--" without being the boundary, and none of these may end the part.
    std::string pdf = "%PDF-1.4\r\n\x00\xFF binary \r\n--not-the-boundary\r\n\0\r\n\r\n"s;
    auto u = post(Body()
                      .field("Title", "Quarterly report")
                      .file("doc", "C:\\Docs\\report.final.PDF", pdf, "application/pdf")
                      .field("note", "two\r\nlines; filename=\"x.txt\"")
                      .file("pic", "logo.png", "PNG", "image/png")
                      .field("empty", "")
                      .close());
    // Names match in any case. For a file field, GetFormVar gives the file name exactly as the
    // client sent it, path included.
    EXPECT_EQ(u->GetFormVar("title"), "Quarterly report");
    EXPECT_EQ(u->GetFormVar("TITLE"), "Quarterly report");
    EXPECT_EQ(u->GetFormVar("doc"), "C:\\Docs\\report.final.PDF");
    EXPECT_EQ(u->GetFileContentType("doc"), "application/pdf");
    // A field that is not a file has no content type.
    EXPECT_EQ(u->GetFileContentType("Title"), "");
    EXPECT_EQ(bytesOf(u->GetFileBinary(Variant("DOC"))), pdf);
    // Packed: a byte of memory per byte of the file.
    EXPECT_TRUE(u->GetFileBinary(Variant("DOC")).isBytes());
    EXPECT_EQ(u->GetFileBinary(Variant("DOC")).byteData(), pdf);
    EXPECT_EQ(Variant(u->GetFileBinary(Variant("DOC"))).type(), platform::vbArray | platform::vbByte);
    EXPECT_EQ(u->GetFileContentType("pic"), "image/png");
    EXPECT_EQ(u->GetFileAsString("pic"), "PNG");
    // A value that mentions filename= is still a plain field.
    EXPECT_EQ(u->GetFormVar("note"), "two\r\nlines; filename=\"x.txt\"");
    EXPECT_EQ(u->GetFileContentType("note"), "");
    EXPECT_EQ(u->GetFileBinary(Variant("note")).size(), 0u);
    EXPECT_EQ(u->GetFormVar("empty"), "");
    EXPECT_EQ(u->GetFormVar("missing"), "");
    EXPECT_EQ(u->GetFileBinary(Variant("missing")).size(), 0u);
    EXPECT_EQ(u->GetFileAsString("missing"), "");
    ASSERT_NE(u->form(), nullptr);
    // All five parts are kept, including the empty field.
    EXPECT_EQ(u->form()->size(), 5u);
}

TEST_F(UploadTest, OtherContentTypesReadTheFormCollection)
{
    // Only a lower-case "multipart/form-data" type is split. For the other two types, q comes only
    // from the Form collection: "steel bolts" when urlencoded, empty for the capitalised type.
    for (const std::string type : {"application/x-www-form-urlencoded", "Multipart/form-data; boundary=x"}) {
        auto u = post("q=steel+bolts&doc=x", 1033, type);
        EXPECT_EQ(u->GetFormVar("q"), type[0] == 'a' ? "steel bolts" : "") << type;
        EXPECT_EQ(u->GetFileBinary(Variant("doc")).size(), 0u);
        EXPECT_EQ(u->GetFileContentType("doc"), "");
        EXPECT_EQ(u->GetFileAsString("doc"), "");
        // Writing a file that was never parsed raises nothing and creates nothing in "files".
        EXPECT_NO_THROW(u->WriteFileToFileSystem("doc", (dir / "files" / "new").string()));
        EXPECT_EQ(u->form(), nullptr);
    }
    EXPECT_TRUE(tree(dir / "files").empty());
}

TEST_F(UploadTest, BodiesThatAreNotAWellFormedForm)
{
    const std::string b = "--" + kBoundary;
    const std::string disposition = "Content-Disposition: form-data; name=";
    struct Case {
        const char* what;
        std::string body;
        // A nonzero value is the error number that every reader must raise.
        int32_t error;        // 0: parses
        std::string a, last;  // GetFormVar of "a" and of "last" when it parses
    } cases[] = {
        {"no CR at all", "--x\nContent-Disposition: form-data; name=\"a\"\n\n1\n--x--", 0, "", ""},
        {"starts with a CR", "\r\n" + b + CRLF + disposition + "\"a\"" + CRLF + CRLF + "1" + CRLF + b + "--", 0, "", ""},
        {"empty body", "", 0, "", ""},
        {"missing closing boundary: the unfinished part is left out",
         Body().field("a", "1").field("last", "cut off").text, 0, "1", ""},
        {"text after the closing boundary is not read",
         Body().field("a", "1").close() + b + CRLF + "garbage" + CRLF + b + "--", 0, "1", ""},
        {"two names equal but for case", Body().field("a", "1").field("A", "2").close(), 457, "", ""},
        {"no blank line", b + CRLF + disposition + "\"a\"" + CRLF + "1" + CRLF + b + "--", 5, "", ""},
        {"name without closing quotation mark", b + CRLF + disposition + "\"a" + CRLF + CRLF + "1" + CRLF + b + "--", 5, "", ""},
        {"no Content-Disposition", b + CRLF + "X: y" + CRLF + CRLF + "1" + CRLF + b + "--", 5, "", ""},
        {"no name", b + CRLF + "Content-Disposition: form-data" + CRLF + CRLF + "1" + CRLF + b + "--", 5, "", ""},
        {"file without Content-Type",
         b + CRLF + disposition + "\"f\"; filename=\"x.txt\"" + CRLF + CRLF + "1" + CRLF + b + "--", 5, "", ""},
        {"boundary right after the blank line", b + CRLF + disposition + "\"a\"" + CRLF + CRLF + b + "--", 5, "", ""},
        {"unquoted name and extra headers",
         b + CRLF + "content-disposition: form-data; name=a" + CRLF + "Content-Type: text/plain" + CRLF + CRLF + "1" +
             CRLF + Body().field("last", "z").close(),
         0, "1", "z"},
    };
    for (const auto& c : cases) {
        auto u = post(c.body);
        auto e = errorOf([&] { u->GetFormVar("a"); });
        EXPECT_EQ(e.number(), c.error) << c.what;
        // The error is kept, so each reader raises it again, not only the first call.
        if (c.error) {
            // Every reader raises it, again on the next call.
            EXPECT_EQ(errorOf([&] { u->GetFileBinary(Variant("a")); }).number(), c.error) << c.what;
            EXPECT_EQ(errorOf([&] { u->GetFileContentType("a"); }).number(), c.error) << c.what;
            continue;
        }
        EXPECT_EQ(u->GetFormVar("a"), c.a) << c.what;
        EXPECT_EQ(u->GetFormVar("last"), c.last) << c.what;
        EXPECT_EQ(u->GetFileBinary(Variant("a")).size(), 0u) << c.what;
    }
}

TEST_F(UploadTest, TextsInTheCodePageOfTheSessionsLocale)
{
    struct Case {
        int32_t lcid;
        std::string bytes, text;
    } cases[] = {
        {1031, "M\xFCller \x80.txt", "M\u00FCller \u20AC.txt"},      // Windows-1252
        {1031, "M\xC3\xBCller.txt", "M\u00C3\u00BCller.txt"},      // UTF-8 bytes read as 1252
        {1029, "\x9Akoda.txt", "\u0161koda.txt"},                 // Windows-1250
        {1049, "\xCF\xF0\xE0\xE9\xF1.txt", "\u041F\u0440\u0430\u0439\u0441.txt"},  // Windows-1251
        {1041, "\x83\x65\x83\x58\x83\x67.txt", "\u30C6\u30B9\u30C8.txt"},          // Shift-JIS
        {99999, "M\xFCller.txt", "M\u00FCller.txt"},               // unknown locale: the system's page
    };
    for (const auto& c : cases) {
        // The same bytes serve as a file name, a field value and a field name, so the check covers
        // all three ways a text is decoded.
        auto u = post(Body().file("f", c.bytes, "x").field("t", c.bytes).field(c.bytes, "named").close(), c.lcid);
        EXPECT_EQ(u->GetFormVar("f"), c.text) << c.lcid;
        EXPECT_EQ(u->GetFormVar("t"), c.text) << c.lcid;
        EXPECT_EQ(u->GetFormVar(c.text), "named") << c.lcid;
    }
    // Field names are keys in lower case for all letters.
    auto u = post(Body().field("\xC4RGER", "1").close(), 1031);
    EXPECT_EQ(u->GetFormVar("\u00E4rger"), "1");
    EXPECT_EQ(u->form()->parts()[0].name, "\u00E4rger");
}

TEST_F(UploadTest, FileContentAsText)
{
    std::string utf16 = "\xFF\xFE";
    // Each UTF-16 unit is written low byte first after the FF FE mark. The last character takes
    // two units.
    for (char16_t c : std::u16string(u"Pr\u00E4mie \u20AC \U0001F600"))
        utf16 += static_cast<char>(c & 0xFF), utf16 += static_cast<char>(c >> 8);
    auto u = post(Body()
                      .file("u", "u.txt", utf16, "text/plain")
                      .file("odd", "o.txt", "\xFF\xFE" "A\0B"s, "text/plain")
                      .file("bom", "b.txt", "\xFF\xFE", "text/plain")
                      .file("ansi", "a.txt", "Pr\xE4mie \x80", "text/plain")
                      .close(),
                  1049);
    EXPECT_EQ(u->GetFileAsString("u"), "Pr\u00E4mie \u20AC \U0001F600");
    // After the mark, "odd" holds three bytes: "A" decodes, and the single byte left over is
    // dropped.
    EXPECT_EQ(u->GetFileAsString("odd"), "A");
    // A file holding only the mark reads as empty text.
    EXPECT_EQ(u->GetFileAsString("bom"), "");
    // Contents without the mark are read in the system's code page, whatever the session's.
    EXPECT_EQ(u->GetFileAsString("ansi"), "Pr\u00E4mie \u20AC");
}

TEST_F(UploadTest, WritesIntoTheFolderCreatingItOneLevelDeep)
{
    auto u = post(Body()
                      .file("doc", "C:\\Docs\\report.final.PDF", "new content")
                      .file("plain", "/home/user/README", "readme")
                      .file("dot", "notes. ", "notes")
                      .file("hidden", ".htaccess", "deny")
                      .close());
    fs::path folder = dir / "files" / "42";
    fs::create_directories(folder);
    // The older content is longer than the new, so the check shows the file is truncated, not
    // overwritten in place.
    std::ofstream(folder / "report.final.PDF") << "a much longer older content that must disappear";

    u->WriteFileToFileSystem("doc", folder.string());
    u->WriteFileToFileSystem("plain", folder.string());
    u->WriteFileToFileSystem("dot", folder.string());
    u->WriteFileToFileSystem("hidden", folder.string());
    EXPECT_EQ(readFile(folder / "report.final.PDF"), "new content");
    EXPECT_EQ(readFile(folder / "README"), "readme");
    EXPECT_EQ(readFile(folder / "notes"), "notes");
    EXPECT_EQ(readFile(folder / ".htaccess"), "deny");
    EXPECT_EQ(tree(folder), (std::vector<std::string>{".htaccess", "README", "notes", "report.final.PDF"}));

    // "43" does not exist yet but its parent does, so the write creates it, one level deep.
    fs::path created = dir / "files" / "43";
    u->WriteFileToFileSystem("doc", created.string());
    EXPECT_EQ(readFile(created / "report.final.PDF"), "new content");
}

TEST_F(UploadTest, WriteFailuresAreLoggedAndRaised)
{
    auto u = post(Body().file("empty", "empty.txt", "").field("title", "x").file("doc", "a.txt", "bytes").close());
    fs::path folder = dir / "files";
    // An empty file, a field that is not a file and a missing name all raise ZeroLengthFile, with
    // the method and description in the text.
    for (const char* field : {"empty", "title", "nothing"}) {
        auto e = errorOf([&] { u->WriteFileToFileSystem(field, folder.string()); });
        EXPECT_EQ(e.number(), Upload::ZeroLengthFile) << field;
        EXPECT_EQ(e.source(), "Omrial.Upload.WriteFileToFileSystem");
        EXPECT_NE(e.description().find(" METHOD: Omrial.Upload.WriteFileToFileSystem\r\n DESC: Source file is zero "
                                       "length or non-existent."),
                  std::string::npos)
            << e.description();
    }
    // A folder whose parent is missing is not created, and the write raises 76.
    auto missingParent = errorOf([&] { u->WriteFileToFileSystem("doc", (folder / "no" / "such").string()); });
    EXPECT_EQ(missingParent.number(), 76);
    EXPECT_NE(missingParent.description().find("Path not found"), std::string::npos);
    fs::path target = folder / "a.txt";
    // With a folder already named a.txt, the write raises 75 and nothing else is created.
    fs::create_directories(target);  // a folder where the file should go
    EXPECT_EQ(errorOf([&] { u->WriteFileToFileSystem("doc", folder.string()); }).number(), 75);
    EXPECT_EQ(tree(folder), std::vector<std::string>{"a.txt"});
    // root ignores these permission bits, so the read-only case runs only for other users.
    if (::geteuid() != 0) {
        fs::create_directories(folder / "ro");
        fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(errorOf([&] { u->WriteFileToFileSystem("doc", (folder / "ro").string()); }).number(), 70);
        // Write permission comes back, so TearDown can remove the folder.
        fs::permissions(folder / "ro", fs::perms::owner_all);
    }
    // Each failure is in the error log.
    std::string log = readFile(dir / "home" / "log" / "portalix.log");
    EXPECT_NE(log.find("Source file is zero length or non-existent"), std::string::npos);
    EXPECT_NE(log.find("Path not found"), std::string::npos);
}

TEST_F(UploadTest, HostileFileNamesStayInsideTheFolder)
{
    struct Case {
        std::string name;
        // Only the last part of a name is kept, with Windows or Unix separators and a drive prefix
        // removed. Names that end up as dots, empty, or holding control characters are refused
        // with 52.
        std::string written;  // "" when refused with 52
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\x\\y.txt", "y.txt"},
        {"..\\..\\..\\boot.ini", "boot.ini"},
        {"C:evil.txt", "evil.txt"},
        {"/abs/dir/", "dir"},
        {"..", ""},
        {".", ""},
        {"x/..", ""},
        {"...", ""},
        {"", ""},
        {"C:", ""},
        {"   .  ", ""},
        {"a\0b.txt"s, ""},
        {"a\nb.txt", ""},
        {"tab\t.txt", ""},
        {"c1\x81.txt", ""},  // U+0081 in Windows-1252
    };
    for (const auto& c : cases) {
        fs::path root = dir / "files" / "case";
        fs::create_directories(root / "in");
        auto u = post(Body().file("f", c.name, "payload").close());
        auto e = errorOf([&] { u->WriteFileToFileSystem("f", (root / "in").string()); });
        if (c.written.empty()) {
            EXPECT_EQ(e.number(), 52) << c.name;
            EXPECT_EQ(tree(root), std::vector<std::string>{"in"}) << c.name;
        } else {
            EXPECT_EQ(e.number(), 0) << c.name << ": " << e.description();
            EXPECT_EQ(tree(root), (std::vector<std::string>{"in", "in/" + c.written})) << c.name;
        }
        // Each case starts from an empty root, so the tree check sees only what that case wrote.
        fs::remove_all(root);
    }
}

TEST_F(UploadTest, SymbolicLinksInTheFolderAreReplacedNotFollowed)
{
    fs::path folder = dir / "files" / "in";
    fs::path outside = dir / "files" / "victim.txt";
    fs::create_directories(folder);
    std::ofstream(outside) << "precious";
    // One link points at a file outside the folder, the other at a folder above it.
    fs::create_symlink(outside, folder / "evil.txt");
    fs::create_directory_symlink(dir / "files", folder / "up");
    auto u = post(Body().file("f", "evil.txt", "payload").file("g", "up", "payload2").close());
    u->WriteFileToFileSystem("f", folder.string());
    u->WriteFileToFileSystem("g", folder.string());
    EXPECT_EQ(readFile(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(folder / "evil.txt"));
    EXPECT_EQ(readFile(folder / "evil.txt"), "payload");
    EXPECT_FALSE(fs::is_symlink(folder / "up"));
    EXPECT_EQ(readFile(folder / "up"), "payload2");
    // The links were replaced by ordinary files, and nothing outside "in" gained or lost an entry.
    EXPECT_EQ(tree(dir / "files"), (std::vector<std::string>{"in", "in/evil.txt", "in/up", "victim.txt"}));
}

TEST_F(UploadTest, BodiesOverTheLimitAreRefusedBeforeTheyAreSplit)
{
    // The limit is read from this settings file, which was named before main.
    std::ofstream(kSettings) << "[HKLM\\SOFTWARE\\Nexaris\\Portalix\\Omrial]\nMaxUploadBytes=dword:1000\n";
    std::string body = Body().file("f", "big.bin", std::string(2000, 'x')).close();
    auto u = post(body);
    // Every reader refuses the 2000-byte file before splitting the body, and the message gives the
    // body's full size.
    auto e = errorOf([&] { u->GetFormVar("f"); });
    EXPECT_EQ(e.number(), Upload::BodyTooLarge);
    EXPECT_NE(e.description().find(std::to_string(body.size()) + " bytes is larger than the upload limit of 1000"),
              std::string::npos)
        << e.description();
    // The write raises the same error under its own method name and creates nothing.
    auto w = errorOf([&] { u->WriteFileToFileSystem("f", (dir / "files").string()); });
    EXPECT_EQ(w.number(), Upload::BodyTooLarge);
    EXPECT_NE(w.description().find("METHOD: Omrial.Upload.WriteFileToFileSystem"), std::string::npos);
    EXPECT_TRUE(tree(dir / "files").empty());

    // 800 bytes of content plus the boundaries and headers still fit under the limit, which the
    // ASSERT checks before the parse is tested.
    std::string fits = Body().file("f", "small.bin", std::string(1000 - 200, 'x')).close();
    ASSERT_LE(fits.size(), 1000u);
    EXPECT_EQ(post(fits)->GetFormVar("f"), "small.bin");
}

TEST_F(UploadTest, CreationNeedsTheRequest)
{
    // No post has run, so there is no request scope, and creation fails in
    // IObjectControl_Activate.
    auto e = errorOf([] { platform::makeObject<Upload>(); });
    EXPECT_EQ(e.number(), platform::err::ObjectVariableNotSet);
    EXPECT_NE(e.description().find(" METHOD: Omrial.Upload.IObjectControl_Activate"), std::string::npos);
}

TEST_F(UploadTest, LateBoundInSlotOrder)
{
    post(Body().field("title", "T").file("doc", "d.txt", "AB", "text/plain").close());
    // CreateObject runs after post, so it is inside that request.
    auto u = platform::CreateObject("Omrial.Upload");
    ASSERT_NE(u, nullptr);
    Variant doc[] = {Variant("doc")};
    // Dispid 1 gives the file's bytes as an array of byte Variants, here two elements.
    auto bytes = u->invokeDispid(1, platform::InvokeKind::Method, doc);
    ASSERT_TRUE(bytes.isArray());
    EXPECT_EQ(bytes.asArray().size(), 2u);
    EXPECT_EQ(bytes.asArray().at(0).type(), platform::vbByte);
    EXPECT_EQ(u->invokeDispid(2, platform::InvokeKind::Method, doc).asString(), "AB");
    EXPECT_EQ(u->invokeDispid(4, platform::InvokeKind::Method, doc).asString(), "text/plain");
    Variant title[] = {Variant("TITLE")};
    // Dispid 5 reads a form field, and its name matches in any case.
    EXPECT_EQ(u->invokeDispid(5, platform::InvokeKind::Method, title).asString(), "T");
    Variant write[] = {Variant("doc"), Variant((dir / "files").string())};
    // Dispid 3 takes a field name and a folder and writes the file under its own name, d.txt.
    u->invokeDispid(3, platform::InvokeKind::Method, write);
    EXPECT_EQ(readFile(dir / "files" / "d.txt"), "AB");
}
