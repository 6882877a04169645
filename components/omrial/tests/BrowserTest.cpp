// The demo list page in headless Chromium, driven through chromedriver's WebDriver
// protocol: clicking Next, Last, Previous, a page number and a column sort shows the rows
// the database gives for that page. A screenshot of the grid is kept as a test artifact.
// The same host serves many clients at once with the pages it gives one client.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "testing/ChildProgram.h"
#include "testing/Eventually.h"
#include "testing/RealPart.h"


namespace {

namespace fs = std::filesystem;

// A free loopback port for a program that wants one on its command line.
uint16_t freePort()
{
    // Binding to port 0 (sin_port stays 0 in the zeroed address) lets the kernel pick a free port,
    // which getsockname reads back. The socket is then closed so the child program can bind that
    // port itself.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    // Converted from network to host byte order.
    return ntohs(a.sin_port);
}

// A program this test starts and stops; stdout goes to a file.
class Child {
public:
    // startProgram gives the child's pid, and started() reports whether it is positive.
    Child(std::vector<std::string> args, const fs::path& output)
        : m_pid(portalix::test::startProgram(std::move(args), output))
    {
    }
    ~Child()
    {
        // SIGTERM first, which the demo host answers by leaving its wait loop. waitpid with
        // WNOHANG returns nonzero once the child is reaped (or on error) and is polled every 100
        // ms for up to 5 seconds; after that comes SIGKILL and a blocking wait, so no child
        // outlives the test.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            if (!portalix::test::eventually([&] { return ::waitpid(m_pid, &status, WNOHANG) != 0; },
                                            std::chrono::seconds(5), std::chrono::milliseconds(100))) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// libcurl's write callback: appends each chunk to the std::string set as CURLOPT_WRITEDATA and
// returns the full byte count, since any other count makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string http(const std::string& method, const std::string& url, const std::string& body = {})
{
    CURL* curl = curl_easy_init();
    std::string out;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // CUSTOMREQUEST sets the verb for every call, GET and DELETE included; only POST gets a body
    // and the JSON content type.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    CURLcode rc = curl_easy_perform(curl);
    // The header list is freed only after perform, because curl reads it during the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Any transport failure, such as a refused connection or a timeout, gives an empty string,
    // which the callers' wait loops read as not up yet; an HTTP error status still returns its
    // body.
    return rc == CURLE_OK ? out : std::string();
}

// The JSON string that follows `"key":`, unescaped.
std::string jsonString(const std::string& json, const std::string& key)
{
    // The first place the quoted key appears anywhere in the text is used, with nesting ignored;
    // the value is the first quoted string after the colon that follows it.
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos)
        return {};
    at = json.find('"', json.find(':', at) + 1);
    if (at == std::string::npos)
        return {};
    std::string out;
    // Reads up to the closing quote; text that has none returns whatever was read.
    for (size_t i = at + 1; i < json.size(); ++i) {
        char c = json[i];
        if (c == '"')
            return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        char e = json[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned code = std::stoul(json.substr(i + 1, 4), nullptr, 16);
            i += 4;
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
            break;
        }
        default: out += e;
        }
    }
    return out;
}

std::string base64Decode(const std::string& in)
{
    std::string out;
    // bits counts the buffered bits beyond one byte. Starting at -8, the first byte comes out
    // after the second character (-8 + 6 + 6 = 4, emitted from value >> 4), and each byte then
    // uses up 8 bits.
    int value = 0, bits = -8;
    for (unsigned char c : in) {
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* p = std::strchr(table, c);
        // Characters outside the alphabet, padding and line breaks included, are skipped; c ==
        // '\0' is tested because strchr would find the table's terminator for it.
        if (!p || c == '\0')
            continue;
        value = (value << 6) + static_cast<int>(p - table);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// One browser session through chromedriver.
class Browser {
public:
    explicit Browser(uint16_t port) : m_base("http://127.0.0.1:" + std::to_string(port)) {}

    // Polls chromedriver's status up to 100 times, 200 ms apart (about 20 seconds), until it
    // reports ready.
    bool ready()
    {
        for (int i = 0; i < 100; ++i) {
            if (http("GET", m_base + "/status").find("\"ready\":true") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // Starts headless Chromium with its own profile folder. It returns empty on success and
    // otherwise chromedriver's reply, so the test can say why it stopped.
    std::string open(const std::string& profile)
    {
        std::string reply = http("POST", m_base + "/session",
                                 "{\"capabilities\":{\"alwaysMatch\":{\"browserName\":\"chrome\",\"goog:chromeOptions\":{"
                                 "\"binary\":\"/usr/bin/chromium\",\"args\":[\"--headless\",\"--no-sandbox\",\"--disable-gpu\","
                                 "\"--disable-background-networking\",\"--disable-dev-shm-usage\",\"--window-size=1000,900\","
                                 "\"--user-data-dir=" + profile + "\"]}}}}");
        m_session = jsonString(reply, "sessionId");
        return m_session.empty() ? reply : std::string();
    }
    // Ending the session makes chromedriver close the browser it started.
    ~Browser()
    {
        if (!m_session.empty())
            http("DELETE", m_base + "/session/" + m_session);
    }
    // The URL goes into the JSON body unescaped.
    void go(const std::string& url) { http("POST", path("/url"), "{\"url\":\"" + url + "\"}"); }
    // Clicks the first element the XPath finds; false when there is none.
    bool click(const std::string& xpath)
    {
        std::string reply = http("POST", path("/element"), "{\"using\":\"xpath\",\"value\":\"" + xpath + "\"}");
        // WebDriver returns a found element's reference under this fixed key; when no element is
        // found the reply lacks it, so the id is empty.
        std::string id = jsonString(reply, "element-6066-11e4-a52e-4f735466cecf");
        if (id.empty())
            return false;
        http("POST", path("/element/" + id + "/click"), "{}");
        return true;
    }
    // The page source and the screenshot both come back as the reply's "value" string; the
    // screenshot's string is base64 PNG.
    std::string source() { return jsonString(http("GET", path("/source")), "value"); }
    std::string screenshot() { return base64Decode(jsonString(http("GET", path("/screenshot")), "value")); }

private:
    std::string path(const std::string& tail) const { return m_base + "/session/" + m_session + tail; }
    std::string m_base;
    std::string m_session;
};

// The item names in the grid's body rows, top to bottom.
std::vector<std::string> shownRows(const std::string& html)
{
    std::vector<std::string> names;
    // Matches cells holding letters, spaces or hyphens, then a space and digits, such as "Hex nut
    // 108" or "O-ring 115"; price cells like "9.5" have no letters and are not matched.
    static const std::regex cell("<td>([A-Za-z -]+ [0-9]+)</td>");
    for (std::sregex_iterator it(html.begin(), html.end(), cell), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

}  // namespace

TEST(Browser, PagingAndSortingInChromium)
{
    // Without either binary the test is reported as unavailable rather than failed.
    for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromedriver"})
        if (!fs::exists(program))
            PORTALIX_REAL_PART_UNAVAILABLE("Chromium", std::string(program) + " is missing (scripts/deps installs it)");
    fs::path dir = fs::temp_directory_path() / ("omrial-browser-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    uint16_t sitePort = freePort(), driverPort = freePort();
    // No --rows is passed, so the site builds the host's default 57 items, which the size check
    // below relies on.
    Child site({OMRIAL_DEMO_HOST, "--port", std::to_string(sitePort), "--home", (dir / "home").string()}, dir / "site.log");
    Child driver({"/usr/bin/chromedriver", "--port=" + std::to_string(driverPort)}, dir / "driver.log");
    ASSERT_TRUE(site.started() && driver.started());
    // Waits up to 100 times 100 ms for the list page to answer with any body.
    for (int i = 0; i < 100 && http("GET", "http://127.0.0.1:" + std::to_string(sitePort) + "/shop/list.asp").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // What each page should show, from the site's own database.
    auto cn = platform::ado::Connection::create();
    // A read-only connection to the catalogue the site has just built, so the expected rows come
    // from the same data.
    cn->Open("Provider=SQLite;Data Source=" + (dir / "home" / "var" / "catalog.db").string() + ";Mode=Read");
    auto names = [&](const std::string& order) {
        std::vector<std::string> out;
        // ID breaks ties between equal names or prices, so each order is fixed and can be compared
        // with the grid.
        auto rs = cn->Execute("SELECT NAME FROM ITEM ORDER BY " + order);
        for (; !rs->AtEOF(); rs->MoveNext())
            out.push_back(platform::CStr(rs->GetFields()->Item(0)->Value()));
        return out;
    };
    auto byName = names("NAME, ID"), byPrice = names("PRICE, ID");
    cn->Close();
    ASSERT_EQ(byName.size(), 57u);
    // Rows first to first + count, clipped at the end of the list: page(byName, 50, 10) gives the
    // last 7 of 57.
    auto page = [](const std::vector<std::string>& all, size_t first, size_t count) {
        return std::vector<std::string>(all.begin() + static_cast<long>(first),
                                        all.begin() + static_cast<long>(std::min(all.size(), first + count)));
    };

    Browser browser(driverPort);
    bool up = browser.ready();
    // Empty when the session opened; otherwise the reason, which together with the driver's log
    // marks the test unavailable.
    std::string refused = up ? browser.open((dir / "profile").string()) : "chromedriver did not start";
    if (!refused.empty()) {
        std::ifstream in(dir / "driver.log");
        PORTALIX_REAL_PART_UNAVAILABLE("Chromium", refused + "\n" + std::string(std::istreambuf_iterator<char>(in), {}));
    }

    browser.go("http://127.0.0.1:" + std::to_string(sitePort) + "/shop/list.asp");
    std::string html = browser.source();
    EXPECT_EQ(shownRows(html), page(byName, 0, 10)) << html;
    EXPECT_NE(html.find("Items 1-10 of 57"), std::string::npos);

    struct Step {
        const char* what;
        std::string xpath;
        std::vector<std::string> rows;
    } steps[] = {
        {"Next", "//a/img[@alt='Next']", page(byName, 10, 10)},
        {"Last", "//a/img[@alt='Last']", page(byName, 50, 10)},
        {"Previous", "//a/img[@alt='Previous']", page(byName, 40, 10)},
        {"page 3", "//a[normalize-space(text())='3']", page(byName, 20, 10)},
        {"sort by price", "//a/img[@alt='Sort']", page(byPrice, 0, 10)},
    };
    // Each step clicks on the page the step before it left: Next from page 1 shows rows 10-19,
    // Last 50-56, Previous 40-49, the page-3 link 20-29, and the sort image the first ten by
    // price.
    for (const auto& step : steps) {
        ASSERT_TRUE(browser.click(step.xpath)) << step.what << "\n" << html;
        html = browser.source();
        EXPECT_EQ(shownRows(html), step.rows) << step.what << "\n" << html;
    }
    // After one click on the sort image the grid reports an ascending sort.
    EXPECT_NE(html.find("alt=\"Sorted ascending\""), std::string::npos);

    std::string png = browser.screenshot();
    // A PNG file starts with byte 0x89 followed by "PNG", so bytes 1 to 3 are checked.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    fs::create_directories(OMRIAL_TEST_ARTIFACTS);
    std::ofstream(fs::path(OMRIAL_TEST_ARTIFACTS) / "omrial-grid.png", std::ios::binary) << png;
    // Reached only when no ASSERT above failed; a failed ASSERT returns early and leaves the
    // folder.
    fs::remove_all(dir);
}

TEST(DemoHost, ParallelClientsGetThePagesOneClientGets)
{
    fs::path dir = fs::temp_directory_path() / ("omrial-parallel-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    uint16_t port = freePort();
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Four server threads against the eight clients below, so requests both queue and run side by
    // side.
    Child site({OMRIAL_DEMO_HOST, "--port", std::to_string(port), "--home", (dir / "home").string(), "--threads", "4"},
               dir / "site.log");
    ASSERT_TRUE(site.started());
    std::string first;
    for (int i = 0; i < 100 && (first = http("GET", base + "/shop/list.asp")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(first.find("<td>"), std::string::npos) << first;

    // Every page the first one links to (paging, page jumps, sorting), one request at a time.
    std::vector<std::string> urls = {base + "/shop/list.asp", base + "/no/such/page"};
    static const std::regex link("href=\"(/shop/list\\.asp\\?[^\"]+)\"");
    for (std::sregex_iterator it(first.begin(), first.end(), link), end; it != end; ++it)
        urls.push_back(base + std::regex_replace((*it)[1].str(), std::regex("&amp;"), "&"));
    // The list page, the 404 path and at least four links taken from the first page.
    ASSERT_GE(urls.size(), 6u);
    std::vector<std::string> expected;
    // Answers fetched one at a time become the reference that each parallel answer must equal byte
    // for byte.
    for (const auto& url : urls)
        expected.push_back(http("GET", url));
    EXPECT_EQ(expected[1], "Not found\n");

    // Eight clients at once, each through all pages in its own order.
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            for (size_t i = 0; i < 3 * urls.size(); ++i) {
                // Three rounds' worth of requests per client; a stride of 5 from offset c gives
                // each client its own order. With 6 URLs, client 0 asks for 0, 5, 4, 3, 2, 1 and
                // client 1 for 1, 0, 5, 4, 3, 2.
                size_t k = (i * 5 + static_cast<size_t>(c)) % urls.size();
                // Any differing answer counts as wrong, an empty one from a failed transfer
                // included; the counter is atomic because all eight threads update it.
                if (http("GET", urls[k]) != expected[k])
                    ++wrong;
            }
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(wrong, 0);
    fs::remove_all(dir);
}
