#include "testing/SmtpSink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace portalix::test {

namespace {

// The Debian interpreter, which has the Debian aiosmtpd, whatever python3 the PATH finds.
constexpr const char* kPython = "/usr/bin/python3";

const char* sinkScript = R"PY(import asyncio, os, sys
from aiosmtpd.smtp import SMTP

port, folder = int(sys.argv[1]), sys.argv[2]

class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith('refused'):
            return '550 5.1.1 <%s>: Recipient address rejected' % address
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(folder, '%04d' % Handler.count)
        with open(base + '.tmp', 'wb') as f:
            f.write(('%s\n' % envelope.mail_from).encode())
            f.write((' '.join(envelope.rcpt_tos) + '\n').encode())
            f.write(envelope.original_content)
        os.rename(base + '.tmp', base + '.eml')
        return '250 2.0.0 Message accepted for delivery'

async def main():
    handler = Handler()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, decode_data=False, enable_SMTPUTF8=True),
                                      '127.0.0.1', port)
    await server.serve_forever()

asyncio.run(main())
)PY";

bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// A socket bound to a free loopback port; -1 when there is none.
int boundSocket(int& port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

int freeLoopbackPort()
{
    int port = 0;
    int fd = boundSocket(port);
    if (fd < 0)
        throw std::runtime_error("no free loopback port");
    close(fd);
    return port;
}

SmtpSink::SmtpSink()
{
    if (access(kPython, X_OK) != 0 ||
        std::system((std::string(kPython) + " -c 'import aiosmtpd' >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error(std::string(kPython) + " with aiosmtpd (Debian python3-aiosmtpd) is not installed");
    char pattern[] = "/tmp/portalix-smtp-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot create the SMTP sink's folder");
    m_dir = pattern;
    std::filesystem::create_directory(m_dir / "mail");
    std::ofstream(m_dir / "sink.py") << sinkScript;
    // Another program may take the port between the probe and the start: retry.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start())
            return;
    std::ifstream log(m_dir / "sink.log");
    std::stringstream text;
    text << log.rdbuf();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
    throw std::runtime_error("the SMTP sink did not start: " + text.str());
}

bool SmtpSink::start()
{
    m_port = freeLoopbackPort();
    std::string port = std::to_string(m_port);
    std::string script = (m_dir / "sink.py").string();
    std::string folder = (m_dir / "mail").string();
    std::string log = (m_dir / "sink.log").string();
    m_pid = fork();
    if (m_pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execl(kPython, kPython, script.c_str(), port.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 300; ++i) {
        if (accepts(m_port))
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return false;
}

SmtpSink::~SmtpSink()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::vector<SmtpSink::Mail> SmtpSink::mails() const
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "mail"))
        if (entry.path().extension() == ".eml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Mail> mails;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        size_t first = text.find('\n');
        size_t second = text.find('\n', first + 1);
        Mail mail;
        mail.from = text.substr(0, first);
        std::istringstream recipients(text.substr(first + 1, second - first - 1));
        for (std::string r; recipients >> r;)
            mail.to.push_back(r);
        mail.data = text.substr(second + 1);
        mails.push_back(std::move(mail));
    }
    return mails;
}

SilentServer::SilentServer()
{
    m_fd = boundSocket(m_port);
    if (m_fd < 0 || listen(m_fd, 8) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0)
        close(m_fd);
}

}  // namespace portalix::test
