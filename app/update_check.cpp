// The update check: one HTTP/1.0 GET to the update service, whose reply ends in a status digit.
#include "app/quenta2_app.h"

#include "base/settings.h"
#include "base/utf16.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace app {
namespace {

// Caps the whole reply, headers included, and also sizes the receive buffer in HttpGet.
constexpr size_t kReplyLimit = 1000;

// Splits "host" or "host:port" (port 80 by default).
void SplitHost(const std::string& setting, std::string* host, std::string* port) {
    const size_t colon = setting.rfind(':');
    // A port is split off just when there is exactly one colon: "host:8080" gives port 8080, while
    // "::1" has several and stays whole with port 80.
    if (colon != std::string::npos && setting.find(':') == colon) {
        *host = setting.substr(0, colon);
        *port = setting.substr(colon + 1);
    } else {
        *host = setting;
        *port = "80";
    }
}

// Milliseconds left, never below 0: poll takes a negative timeout as "wait forever", so a passed
// deadline must not go negative.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Connects to the first address of the host within the deadline; -1 when it cannot.
int ConnectTo(const std::string& hostSetting, std::chrono::steady_clock::time_point deadline) {
    std::string host, port;
    SplitHost(hostSetting, &host, &port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return -1;
    // The socket is non-blocking so that connect returns at once and the wait happens in poll,
    // where the deadline can end it.
    const int fd =
        socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    int rc = fd < 0 ? -1 : connect(fd, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    if (fd < 0)
        return -1;
    // A socket also becomes writable when the connection attempt fails, so SO_ERROR has to be read
    // before the connection counts as made.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        if (poll(&p, 1, Remaining(deadline)) == 1 &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            rc = 0;
    }
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string Quenta2App::UpdateServiceHost() {
    char16_t buffer[256] = {};
    GetRegistryString(u"UpdateHost", buffer, 256);
    return Utf16ToUtf8(buffer);
}

// Results: -2 no connection, -3 no reply, -4 no answer buffer, 0 when the reply was longer than
// the buffer and its tail was copied, -5 when the whole reply fitted. With -2 and -3 the answer is
// left untouched; with -5 it is still filled. One deadline covers connecting, sending and
// receiving together.
int Quenta2App::HttpGet(const std::string& host, const std::string& pathAndQuery, char* answer,
                        int answerSize) {
    // A setting of zero or less becomes 1 ms.
    const int timeoutMs = GetRegistryInt(u"UpdateTimeoutMs", 10000);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1);
    const int fd = ConnectTo(host, deadline);
    if (fd < 0)
        return -2;
    std::string hostName, port;
    SplitHost(host, &hostName, &port);
    const std::string request =
        "GET /" + pathAndQuery + " HTTP/1.0\r\nHOST: " + hostName + "\r\nConnection: close\r\n\r\n";
    size_t sent = 0;
    while (sent < request.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, Remaining(deadline)) != 1)
            break;
        // send may take just part of the request, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error return instead of a SIGPIPE that would end the
        // program.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    // The reply may come in any number of segments: read until the server closes the
    // connection, 1000 bytes arrived or the time is up.
    std::string reply;
    // A request that was not sent completely skips reading, so the call ends in -3. Each recv asks
    // for no more than the room left: after 300 bytes, at most 700.
    while (sent == request.size() && reply.size() < kReplyLimit) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, Remaining(deadline)) != 1)
            break;
        char buffer[kReplyLimit];
        const ssize_t n = recv(fd, buffer, kReplyLimit - reply.size(), 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (reply.empty())
        return -3;
    reply = reply.substr(0, reply.find('\0'));
    if (!answer)
        return -4;
    std::memset(answer, 0, static_cast<size_t>(answerSize));
    // Keeps the end of the reply, past the headers. With answerSize 1, a reply ending in "1" gives
    // '1', so the status must be the very last byte; a newline after it would be taken instead.
    if (reply.size() > static_cast<size_t>(answerSize)) {
        std::memcpy(answer, reply.data() + reply.size() - static_cast<size_t>(answerSize),
                    static_cast<size_t>(answerSize));
        return 0;
    }
    std::memcpy(answer, reply.data(), reply.size());
    return -5;
}

char Quenta2App::QueryUpdateService(const std::array<int, 4>& program, const std::array<int, 4>& firmware) {
    // Stays '9' when HttpGet gives -2 or -3, which RunUpdateCheck turns into 3.
    char status = '9';
    char path[500];
    // Versions are zero-padded: 1, 2, 3, 45 becomes 01.02.03.000045.
    std::snprintf(
        path, sizeof path,
        "index.php?r=extern/check_update&model=%d&verSW=%02d.%02d.%02d.%06d&verFW=%02d.%02d.%02d.%06d",
        kModelNumber, program[0], program[1], program[2], program[3], firmware[0], firmware[1], firmware[2],
        firmware[3]);
    lastUpdateGet_ = HttpGet(UpdateServiceHost(), path, &status, 1);
    return status;
}

// Without a connected unit the firmware is sent as all zeros. For firmware type 2 the last number
// is raised by 100000, so 45 goes out as 100045.
int Quenta2App::RunUpdateCheck() {
    std::array<int, 4> firmware{};
    if (protocol_->IsConnected()) {
        firmware = protocol_->GetFirmwareImageVersion();
        if (protocol_->GetFirmwareType() == 2)
            firmware[3] += 100000;
    }
    const char status = QueryUpdateService(programVersion_, firmware);
    // Without a connection to the service the check says the server cannot be reached.
    if (lastUpdateGet_ == -2)
        return -1;
    return status == '0' ? 0 : status == '1' ? 1 : status == '2' ? 2 : 3;
}

// An automatic check stays silent when it is switched off, when no host is set and when the result
// is 0; other results are shown in both modes.
void Quenta2App::CheckForUpdate(int automatic) {
    if (automatic && GetRegistryInt(u"CheckUpdate", 0) == 0)
        return;
    // No service configured: no check at all.
    if (UpdateServiceHost().empty()) {
        if (!automatic)
            ShowMessage(65, kIconWarning, kButtonsOk, MessageText(65));
        return;
    }
    switch (RunUpdateCheck()) {
    case -1:
        ShowMessage(65, kIconWarning, kButtonsOk, MessageText(65));
        break;
    case 0:
        if (!automatic)
            ShowMessage(66, kIconWarning, kButtonsOk, MessageText(66));
        break;
    case 1:
        // An automatic check asks first, and OnAnswerUpdateAvailable acts on the reply; a check
        // the user started opens the page directly.
        if (automatic)
            ShowMessage(68, kIconInformation, kButtonsYesNo, MessageText(68));
        else
            OpenDownloadPage();
        break;
    default:
        ShowMessage(67, kIconWarning, kButtonsOk, MessageText(67));
        break;
    }
}

void Quenta2App::OnAnswerUpdateAvailable(int answer, int remember) {
    (void)remember;
    if (answer == 6)
        OpenDownloadPage();
}

// The desktop's opener, run by argv (no shell), with the service's login page.
void Quenta2App::OpenDownloadPage() {
    const std::string url = "http://" + UpdateServiceHost() + "/index.php?r=login";
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        // Collects the opener's exit so no zombie process remains; the caller is held until it
        // ends.
        waitpid(pid, &status, 0);
    }
}

} // namespace app
