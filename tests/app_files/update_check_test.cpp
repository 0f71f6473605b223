// The update check against a stub HTTP service on loopback.
#include "tests/app/app_fixture.h"

#include "app/message_box_ui.h"
#include "base/settings.h"
#include "base/utf16.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace apptest;

namespace {

// One connection, answered by the given plan: reply pieces with pauses between them, then
// close; or (no pieces) keep the connection open without a word until the client goes.
class StubService {
public:
    // With listening false no thread starts, so the pieces are never sent and a client's connect
    // fails at once.
    explicit StubService(std::vector<std::string> pieces, bool listening = true)
        : pieces_(std::move(pieces)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0, so the kernel picks a free one; getsockname then
        // reads it back for Host.
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        // A bound socket that does not listen refuses connections.
        if (listening) {
            // Listening starts before the constructor returns, so a client may connect before
            // Serve reaches accept; the kernel holds the connection until then.
            listen(fd_, 1);
            thread_ = std::thread([this] { Serve(); });
        }
    }
    ~StubService() {
        // If no client ever came, the thread still sits in accept, and shutting the listening
        // socket down wakes it; without this the join would hang. The descriptor is closed only
        // after the join, so Serve never uses a closed one.
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(fd_);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    // Joins the server thread first, so request_ is complete and needs no lock. Call it only after
    // a client has connected, or it waits forever. The joinable test lets it, and later the
    // destructor, run after the thread has been joined.
    std::string Request() {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }

private:
    void Serve() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        char buffer[2000];
        // The request may arrive in several parts, so reading goes on to the blank line that ends
        // the headers, or until the client closes or an error occurs.
        while (request_.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request_.append(buffer, static_cast<size_t>(n));
        }
        // The pause comes before every piece but the first, so three pieces take about 200 ms and
        // tend to reach the client in separate reads.
        for (size_t i = 0; i < pieces_.size(); ++i) {
            if (i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A client that has already hung up yields an error here instead of a SIGPIPE that
            // would end the test process.
            send(c, pieces_[i].data(), pieces_[i].size(), MSG_NOSIGNAL);
        }
        if (pieces_.empty())
            while (recv(c, buffer, sizeof buffer, 0) > 0) {
            }
        close(c);
    }

    std::vector<std::string> pieces_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string request_;
};

class CountingApp : public RecordingApp {
public:
    using RecordingApp::RecordingApp;
    void OpenDownloadPage() override { ++opened; }
    int opened = 0;
};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<CountingApp>(mainWindow, Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
        // Far longer than the pauses of a split reply, so a slow machine does not turn an answer
        // into a timeout. Failures shortens it for the silent service.
        SetRegistryInt(u"UpdateTimeoutMs", 20000);
    }
    void TearDown() override {
        // The application goes before the window it was built on; the pump then handles what the
        // destruction left queued.
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    // Each stub gets its own port, so this is called again for every new stub before the check
    // runs.
    void UseHost(const std::string& host) { SetRegistryString(u"UpdateHost", Utf8ToUtf16(host).c_str()); }
    // The numbers of the messages recorded since events was last cleared, in order.
    std::vector<int> Messages() const {
        std::vector<int> out;
        for (const Event& e : application->Named("message"))
            out.push_back(e.a);
        return out;
    }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<CountingApp> application;
};

// No Content-Length is given, so the body ends where the stub closes the connection.
const std::string kHeaders = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The menu check and the automatic one for each answer of the service.
TEST_F(UpdateCheck, Answers) {
    SetRegistryInt(u"CheckUpdate", 1);
    struct Case {
        const char* what;
        std::vector<std::string> reply;
        int result;
        std::vector<int> menuMessages;
        std::vector<int> automaticMessages;
        int opened; // by the menu check
    };
    // The expected results fit an answer taken from the last byte kept. A line feed after the 1
    // gives 3, and the long reply, 45 bytes of headers and 1201 of body, ends in 0 yet gives 1
    // because that 0 lies past the first 1000 bytes.
    const std::vector<Case> cases = {
        {"new version", {kHeaders + "1"}, 1, {}, {68}, 1},
        {"same version", {kHeaders + "0"}, 0, {66}, {}, 0},
        {"not ready", {kHeaders + "2"}, 2, {67}, {67}, 0},
        {"line feed after the digit", {kHeaders + "1\n"}, 3, {67}, {67}, 0},
        {"split reply", {"HTTP/1.0 200 OK\r\n", "\r\n", "1"}, 1, {}, {68}, 1},
        {"longer than 1000 bytes", {kHeaders + std::string(1200, '1') + "0"}, 1, {}, {68}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // A stub answers a single connection, so every check below gets a new one.
            StubService stub(c.reply);
            UseHost(stub.Host());
            EXPECT_EQ(application->RunUpdateCheck(), c.result);
            const std::string request = stub.Request();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The model's value, between this part and the next, is left open. The HOST line
            // is expected without the port that UseHost put in the setting.
            EXPECT_EQ(request.rfind("GET /index.php?r=extern/check_update&model=", 0), 0u) << request;
            EXPECT_NE(
                request.find("&verSW=01.02.00.000330&verFW=00.00.00.000000 HTTP/1.0\r\nHOST: 127.0.0.1\r\n"),
                std::string::npos)
                << request;
        }
        for (int automatic : {0, 1}) {
            StubService stub(c.reply);
            UseHost(stub.Host());
            application->events.clear();
            application->opened = 0;
            application->CheckForUpdate(automatic);
            EXPECT_EQ(Messages(), automatic ? c.automaticMessages : c.menuMessages) << automatic;
            // For a new version the menu check opens the page at once, while the automatic one
            // only raises message 68 and leaves the page to the answer.
            EXPECT_EQ(application->opened, automatic ? 0 : c.opened);
        }
    }
    // One of the two answers opens the page and the other does not, so the count ends at 1.
    application->opened = 0;
    application->OnAnswerUpdateAvailable(6, 0);
    application->OnAnswerUpdateAvailable(7, 0);
    EXPECT_EQ(application->opened, 1);
}

// The automatic check's question offers Yes and No; Yes in the box opens the download page.
TEST_F(UpdateCheck, QuestionTakesItsAnswer) {
    SetRegistryInt(u"CheckUpdate", 1);
    app::MessageBoxUI* box = application->GetMessageBox();
    ASSERT_NE(box, nullptr);
    for (int answer : {app::kAnswerNo, app::kAnswerYes}) {
        StubService stub({kHeaders + "1"});
        UseHost(stub.Host());
        application->opened = 0;
        application->CheckForUpdate(1);
        // CheckForUpdate has returned with the box still up: the question does not block, and its
        // answer arrives through Close.
        ASSERT_TRUE(box->IsShown());
        const auto& buttons = box->LastLayout().shown; // OK, Cancel, Yes, No, first, second
        EXPECT_EQ(std::vector<bool>(std::begin(buttons), std::end(buttons)),
                  (std::vector<bool>{false, false, true, true, false, false}));
        box->Close(answer);
        EXPECT_EQ(application->opened, answer == app::kAnswerYes ? 1 : 0);
    }
}

// A service that never answers, one that refuses the connection, and no service set.
TEST_F(UpdateCheck, Failures) {
    {
        SetRegistryInt(u"UpdateTimeoutMs", 300);
        StubService silent({});
        UseHost(silent.Host());
        // The timeout gives 3, the same result as an answer that cannot be read, while a refused
        // connection below gives -1.
        EXPECT_EQ(application->RunUpdateCheck(), 3);
        char answer = 'x';
        // The stub's thread has served its one connection, but the socket still listens, so the
        // kernel completes this second connection and nobody answers it. That too runs into the
        // timeout.
        EXPECT_EQ(application->HttpGet(silent.Host(), "x", &answer, 1), -3);
        SetRegistryInt(u"UpdateTimeoutMs", 20000);
    }
    {
        StubService refusing({}, false);
        UseHost(refusing.Host());
        EXPECT_EQ(application->RunUpdateCheck(), -1);
        application->events.clear();
        application->CheckForUpdate(0);
        EXPECT_EQ(Messages(), std::vector<int>{65});
    }
    // No host: nothing is asked; an automatic check stays silent, the menu says so.
    UseHost("");
    SetRegistryInt(u"CheckUpdate", 1);
    application->events.clear();
    application->CheckForUpdate(1);
    EXPECT_TRUE(Messages().empty());
    application->CheckForUpdate(0);
    EXPECT_EQ(Messages(), std::vector<int>{65});
    // Automatic checks are off until the setting is set; the missing setting is created as 0.
    {
        // This stub would report a new version, so any check made would show as message 68. No
        // client connects, and the destructor's shutdown ends its thread.
        StubService stub({kHeaders + "1"});
        UseHost(stub.Host());
        SetRegistryInt(u"CheckUpdate", 0);
        application->events.clear();
        application->CheckForUpdate(1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(application->opened, 0);
    }
}

} // namespace
