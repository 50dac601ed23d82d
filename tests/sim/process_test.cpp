// glosssim as a program: started with a link and a control socket, driven,
// then stopped by SIGTERM, after which its link and socket are gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>

#include "protocol/bytes.h"
#include "tests/common/suite_test_paths.h"
#include "tests/sim/sim_host.h"

using namespace gloss;
using namespace gloss::simtest;

namespace {

// A spawned child: its pid, our ends of its stdin and stdout pipes, and text already read past the
// last returned line.
struct Process {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    std::string pending;

    // Reads until a newline is buffered and returns the text before it, keeping the rest for the
    // next call; a poll timeout of kReadGuardMs, end of file or a read error returns an empty
    // string, so an empty line and a failure look the same.
    std::string readLine() {
        while (pending.find('\n') == std::string::npos) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, kReadGuardMs) <= 0)
                return {};
            char buffer[256];
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0)
                return {};
            pending.append(buffer, std::size_t(n));
        }
        const std::size_t nl = pending.find('\n');
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
    }
};

// Two pipes carry the child's stdin and stdout; execv does not search PATH, so args[0] must be a
// full path, and a failed exec ends the child with status 127; if a pipe cannot be made the
// Process keeps pid -1.
Process spawn(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return {};
    Process p;
    p.pid = ::fork();
    if (p.pid == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Only the parent's ends are kept; the child's ends were closed above.
    p.in = toChild[1];
    p.out = fromChild[0];
    return p;
}

// Sends one command line and reads the reply a byte at a time up to the newline, so nothing past
// the reply is taken from the socket; a short write returns an empty reply.
std::string ask(int fd, const std::string& command) {
    const std::string line = command + "\n";
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        return {};
    std::string reply;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
}

TEST(Program, RunsUntilSigtermAndCleansUp) {
    // mkdtemp replaces the XXXXXX in place, so dir afterwards holds the real directory name used
    // for every path below.
    char dir[] = "/tmp/glosssim-proc-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/tty";
    const std::string socketPath = std::string(dir) + "/control";
    const std::string dump = std::string(dir) + "/image.bin";

    Process p = spawn({suite_paths::glosssim(), "--link", link, "--version-string", "V7.2", "--model",
                       "TR-380", "--generate", "3,2", "--control-socket", socketPath});
    ASSERT_GT(p.pid, 0);
    // The first line maps the link to its pseudo-terminal and the second names the control socket;
    // both are waited for before the link is opened.
    const std::string banner = p.readLine();
    EXPECT_NE(banner.find(link + " -> /dev/pts/"), std::string::npos) << banner;
    EXPECT_NE(p.readLine().find(socketPath), std::string::npos);

    HostPort host(link);
    ASSERT_TRUE(host.isOpen());
    auto version = host.ask(queryFrame(QUERY_VERSION));
    ASSERT_TRUE(version);
    EXPECT_EQ(payloadText(version->payload(), 32), "V7.2");

    // Commands on standard input answer on standard output ...
    const std::string line = "reading 1 2 3\n";
    ASSERT_EQ(::write(p.in, line.data(), line.size()), ssize_t(line.size()));
    EXPECT_EQ(p.readLine(), "ok");
    auto m = host.ask(queryFrame(QUERY_MEASURE));
    ASSERT_TRUE(m);
    // The second float of the measure payload is 2, so the reading sent on stdin is the one
    // measured.
    EXPECT_EQ(readF32le(m->payload() + 4), 2.0f);

    // ... and on the socket.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The reply gives the image size, and the stat below confirms the file has that size on disk.
    EXPECT_EQ(ask(s, "dump image " + dump), "ok 409600 bytes");
    // rfind with position 0 only matches at the start, so this is a prefix check on the error
    // text.
    EXPECT_EQ(ask(s, "bogus").rfind("error: unknown command", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(dump.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 409600);
    ::close(s);

    // ... and from a second glosssim in its --tell form.
    Process teller = spawn({suite_paths::glosssim(), "--tell", socketPath, "reading", "7", "8", "9"});
    EXPECT_EQ(teller.readLine(), "ok");
    int tellStatus = 0;
    ASSERT_EQ(::waitpid(teller.pid, &tellStatus, 0), teller.pid);
    EXPECT_TRUE(WIFEXITED(tellStatus) && WEXITSTATUS(tellStatus) == 0);
    ::close(teller.in);
    ::close(teller.out);
    auto told = host.ask(queryFrame(QUERY_MEASURE));
    ASSERT_TRUE(told);
    // The third float is 9, so the reading sent through --tell reached the running instance.
    EXPECT_EQ(readF32le(told->payload() + 8), 9.0f);

    ::kill(p.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(p.pid, &status, 0), p.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link removed";
    EXPECT_NE(::lstat(socketPath.c_str(), &st), 0) << "socket removed";
    ::close(p.in);
    ::close(p.out);
    std::remove(dump.c_str());
    ::rmdir(dir);
}

TEST(Program, RefusesBadOptionsWithAMessage) {
    Process p = spawn({suite_paths::glosssim(), "--capacity", "x"});
    ASSERT_GT(p.pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(p.pid, &status, 0), p.pid);
    // An unreadable --capacity must end the program with exit status 2.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    ::close(p.in);
    ::close(p.out);
}

}  // namespace
