/*
 * Carries messages between this station and one peer. Send copies a message into the send queue,
 * the sender thread moves it on, and what arrives stays in the received list until the engine
 * thread takes it out: in OnPacketReceived, one item per posted window message, or in WaitAnswer
 * during a synchronous Send. Each list has its own lock, and a payload belongs to whoever holds
 * its item, since copying or erasing an item neither copies nor frees the block. The destructor
 * stops and joins the threads before it frees what is left.
 */
#include "zema/zestationclient.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zestationmanager.h"

// The header shares the item's payload pointer, so it must not be used once the item has been
// freed.
ZeMessageHeader QueuedMessage::Header() const {
    ZeMessageHeader h{};
    std::memcpy(&h, &kindWord, 4);
    h.requestId = requestId;
    h.size = size;
    h.code = code;
    h.payload = payload;
    return h;
}

namespace {

// Null means either nothing to copy or no memory; Send tells the two apart by the size.
uint8_t* CopyPayload(const void* payload, uint32_t size) {
    if (size == 0 || !payload)
        return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, payload, size);
    return copy;
}

} // namespace

ZeStationClient::ZeStationClient(ZeStationManager* station, StationMap* registry, uint64_t stationId,
                                 bool loopback)
    : station_(station), registry_(registry), stationId_(stationId), loopback_(loopback) {}

ZeStationClient::~ZeStationClient() {
    // Flags go up before the events are set: a thread that woke and still found its flag down
    // would go back to sleep with nothing left to wake it.
    closing_ = true;
    breakEvent_.Set();
    receivedEvent_.Set();
    if (watchdogThread_.joinable()) {
        watchdogStop_.Set();
        watchdogThread_.join();
    }
    receiverStop_ = true;
    senderStop_ = true;
    receiverWake_.Set();
    wake_.Set();
    // Shuts the sockets down before the joins below, because the threads may be blocked in a send
    // or a receive that no event ends.
    if (!loopback_)
        StopTcp();
    if (receiverThread_.joinable())
        receiverThread_.join();
    if (senderThread_.joinable())
        senderThread_.join();
    // With both threads joined nothing else touches the lists, so they are emptied without their
    // locks.
    for (QueuedMessage& m : sendQueue_)
        FreeItem(m);
    for (QueuedMessage& m : received_)
        FreeItem(m);
}

void ZeStationClient::FreeItem(QueuedMessage& item) {
    std::free(item.payload);
    item.payload = nullptr;
}

int ZeStationClient::Connect() {
    if (!loopback_)
        return ConnectTcp();
    // A loopback link has nothing to connect, so it reports success at once with the same message
    // that the TCP connect thread posts, 1 meaning connected.
    if (station_ && station_->stationWindow())
        plat::PostMessage(station_->stationWindow(), MSG_CLIENT_CONNECTED, 1,
                          static_cast<plat::LParam>(reinterpret_cast<intptr_t>(this)));
    return 1;
}

void ZeStationClient::ReadyToSend(int connected) {
    if (!loopback_) {
        ReadyToSendTcp(connected);
        return;
    }
    receiverStop_ = false;
    // The loopback receiver has no work, but IsReady asks for both threads, so it is started all
    // the same.
    if (!receiverThread_.joinable())
        receiverThread_ = std::thread(&ZeStationClient::ReceiverLoop, this);
    if (!senderThread_.joinable())
        senderThread_ = std::thread(&ZeStationClient::SenderLoop, this);
    // The watchdog thread doubles as the mark that the link was announced: a repeated call finds
    // it joinable and posts no second MSG_STATION_READY.
    if (IsReady() && !watchdogThread_.joinable()) {
        watchdogThread_ = std::thread(&ZeStationClient::WatchdogLoop, this);
        if (station_ && station_->stationWindow())
            plat::PostMessage(station_->stationWindow(), MSG_STATION_READY, 0,
                              static_cast<plat::LParam>(reinterpret_cast<intptr_t>(this)));
    }
}

// Returns 1 once the message is queued, or with a granted wait once its answer has come. A wait
// that is not allowed is downgraded to an asynchronous send, which also returns 1 but leaves
// answer untouched, so a caller must not read answer on the strength of the result alone.
int ZeStationClient::Send(ZeMessageHeader* m, int wait, ZeMessageHeader* answer) {
    if (!m)
        return 0;
    ZLOG_MSG(LOG_INFO, *m, 0, "to be sent to [%" PRIX64 "] queued query -> Answer Waiting: %s", stationId_,
             wait ? "YES" : "NO");
    if (loopback_ && (!station_ || stationId_ != station_->GetStationId()))
        return 0;
    // Only an action with room for the whole routing block may have its async flag written; a
    // shorter payload would be overrun.
    bool isRequest = (m->kind == KIND_ACTION) && m->payload && m->size >= routing::kSize;
    if (wait && station_) {
        // Only the engine thread may wait, since WaitAnswer itself processes the requests and
        // notifications that arrive meanwhile. The flag is written into the caller's own payload
        // before it is copied; OnPacketReceived passes on only answers that carry it.
        if (plat::CurrentThreadId() != station_->engineThreadId()) {
            wait = 0;
            if (isRequest)
                SetU32(m->payload, routing::kAsync, 1);
            ZLOG_MSG(LOG_WARNING, *m, 0,
                     "to be sent to [%" PRIX64 "] -> illegal wait answer [need to be queued in main thread]",
                     stationId_);
        }
        if (wait && isRequest) {
            ZeModuleId src = GetModuleId(m->payload, routing::kSource);
            ZeModuleId reply = GetModuleId(m->payload, routing::kReplyTo);
            // An answer addressed to a module other than the asking one is not for this caller to
            // wait for.
            if (!SameModule(src, reply)) {
                wait = 0;
                SetU32(m->payload, routing::kAsync, 1);
                ZLOG_MSG(LOG_WARNING, *m, 0,
                         "to be sent to [%" PRIX64 "] -> illegal wait answer [query src != answer dst]",
                         stationId_);
            }
        }
        if (wait && isRequest && !answer) {
            wait = 0;
            SetU32(m->payload, routing::kAsync, 1);
            ZLOG_MSG(LOG_WARNING, *m, 0,
                     "to be sent to [%" PRIX64 "] -> illegal wait answer [pAnswer == NULL ]", stationId_);
        }
    }
    QueuedMessage item;
    item.kindWord = KindWord(*m);
    item.requestId = m->requestId;
    item.size = m->size;
    item.code = m->code;
    // A size without a payload, or a failed allocation, ends here with 0 and nothing queued.
    if (m->size) {
        item.payload = CopyPayload(m->payload, m->size);
        if (!item.payload)
            return 0;
    }
    if (!Loop(item)) {
        {
            std::lock_guard<std::mutex> g(sendLock_);
            sendQueue_.push_back(item);
        }
        // One wake is enough for several sends, as the sender empties the whole queue each time it
        // wakes.
        wake_.Set();
    }
    if (!wait) {
        ZLOG_MSG(LOG_INFO, *m, 0, "to be sent to [%" PRIX64 "] -> Queued", stationId_);
        return 1;
    }
    ZLOG_MSG(LOG_INFO, *m, 0, "sent to [%" PRIX64 "] -> QUEUED -> Waiting Answer .... ", stationId_);
    QueuedMessage got;
    int ok = WaitAnswer(m->requestId, &got);
    if (ok) {
        // The payload now belongs to the caller, who has to free it; with no answer to fill it is
        // freed here.
        if (answer) {
            *answer = got.Header();
        } else {
            FreeItem(got);
        }
        ZLOG_MSG(LOG_INFO, *m, 0, "sent to [%" PRIX64 "] -> Answer Received", stationId_);
    } else {
        ZLOG_MSG(LOG_ERROR, *m, 0, "sent to [%" PRIX64 "] -> Answer Not Received", stationId_);
    }
    return ok;
}

// Holds both locks at once, send before receive. Code that ever needs both must take them in this
// order, or it can deadlock with this method.
bool ZeStationClient::Loop(const QueuedMessage& item) {
    if (!loopback_ || !station_ || plat::CurrentThreadId() != station_->engineThreadId())
        return false;
    {
        // The send lock keeps the link's order: with anything queued (or still being moved by
        // the sender thread) the message queues behind it.
        std::lock_guard<std::mutex> g(sendLock_);
        if (!sendQueue_.empty())
            return false;
        std::lock_guard<std::mutex> r(receiveLock_);
        received_.push_back(item);
    }
    ZeMessageHeader h = item.Header();
    ZLOG_MSG(LOG_INFO, h, 1, "received from [%" PRIX64 "]", stationId_);
    // The received event wakes only a waiting engine thread, and this is the engine thread:
    // every wait looks at the queue before it sleeps.
    if (station_->stationWindow())
        plat::PostMessage(station_->stationWindow(), MSG_PACKET_RECEIVED, 0,
                          static_cast<plat::LParam>(reinterpret_cast<intptr_t>(this)));
    return true;
}

// Scans the received list for the answer and processes every request and notification it meets on
// the way. Returns 1 with the payload handed over in out, or 0 when the link closes or breaks,
// stays silent too long, or the request proved undeliverable.
int ZeStationClient::WaitAnswer(uint32_t requestId, QueuedMessage* out) {
    if (closing_)
        return 0;
    // Nested waits (a request handled inside this wait that waits itself) keep their own id.
    uint32_t outerId = awaited_;
    // Say the wait for id 7 handles a request that itself waits for id 9: when the inner wait
    // returns, on whichever path, Restore puts 7 back so that ProcessMessage again compares
    // against the outer request.
    bool outerAwaiting = awaiting_;
    bool outerUndeliverable = awaitedUndeliverable_;
    awaited_ = requestId;
    awaiting_ = true;
    awaitedUndeliverable_ = false;
    struct Restore {
        ZeStationClient* c;
        uint32_t id;
        bool awaiting, undeliverable;
        ~Restore() {
            c->awaited_ = id;
            c->awaiting_ = awaiting;
            c->awaitedUndeliverable_ = undeliverable;
        }
    } restore{this, outerId, outerAwaiting, outerUndeliverable};

    for (;;) {
        std::unique_lock<std::mutex> lock(receiveLock_);
        bool restart = true;
        while (restart) {
            restart = false;
            // Waiting for 7 with a notification, answer 9 and answer 7 in the list: the
            // notification is processed and the scan starts over, 9 is stepped over and stays for
            // its own wait, and 7 is returned.
            for (auto it = received_.begin(); it != received_.end(); ++it) {
                if ((it->kindWord & 0xFF) != KIND_ANSWER) {
                    QueuedMessage item = *it;
                    // Taken out before the lock is dropped, so that a nested wait cannot process
                    // the same item twice.
                    received_.erase(it);
                    lock.unlock();
                    ZeMessageHeader h = item.Header();
                    ZLOG_MSG(LOG_INFO, h, 1, "received from [%" PRIX64 "] managed by WaitAnswer", stationId_);
                    int done = ProcessMessage(item);
                    if (done) {
                        ZLOG_MSG(LOG_INFO, h, 1, "received from [%" PRIX64 "] %s", stationId_, "processed");
                    } else {
                        ZLOG_MSG(LOG_WARNING, h, 1, "received from [%" PRIX64 "] %s", stationId_,
                                 "not processed!!");
                    }
                    FreeItem(item);
                    // The list may have changed while it was unlocked and the iterator is gone,
                    // hence the restart from the front.
                    lock.lock();
                    restart = true;
                    break;
                }
                if (it->requestId == requestId) {
                    ZeMessageHeader h = it->Header();
                    ZLOG_MSG(LOG_INFO, h, 1, "received from [%" PRIX64 "] managed by WaitAnswer", stationId_);
                    *out = *it;
                    received_.erase(it);
                    return 1;
                }
            }
        }
        lock.unlock();
        // The station could not deliver the awaited request: no answer will ever come.
        if (awaitedUndeliverable_)
            return 0;
        // Only a silent link ends the wait: time spent handling what arrives does not count.
        int r = plat::WaitForEvents({&breakEvent_, &receivedEvent_}, false, kAnswerWaitMs);
        // Only result 1, the received event, leads to another scan. Each round gets a fresh 5000
        // ms, so with other messages arriving after 4 and 8 seconds an answer after 12 is still
        // accepted.
        if (r != 1 || closing_)
            return 0;
    }
}

// Takes over the payload. Runs on the sender thread of a loopback link and on the receiver thread
// of a TCP link.
int ZeStationClient::PushReceived(uint32_t kindWord, uint32_t requestId, uint32_t size, uint32_t code,
                                  uint8_t* payload) {
    QueuedMessage item{kindWord, requestId, size, code, payload};
    ZeMessageHeader h = item.Header();
    // Logged before the push: once listed, the item can be processed and its payload freed by the
    // engine thread at any moment.
    ZLOG_MSG(LOG_INFO, h, 1, "received from [%" PRIX64 "]", stationId_);
    {
        std::lock_guard<std::mutex> g(receiveLock_);
        received_.push_back(item);
    }
    if (station_) {
        // The event wakes a WaitAnswer in progress, the window message leads to OnPacketReceived.
        // If the wait has already taken the item, the later call simply finds nothing to do.
        receivedEvent_.Set();
        if (station_->stationWindow())
            plat::PostMessage(station_->stationWindow(), MSG_PACKET_RECEIVED, 0,
                              static_cast<plat::LParam>(reinterpret_cast<intptr_t>(this)));
    }
    return 1;
}

// Handles the first item that is not a synchronous answer. Those stay listed for WaitAnswer, and
// so does an answer too short to hold the routing block, as its async flag cannot be read.
void ZeStationClient::OnPacketReceived() {
    std::unique_lock<std::mutex> lock(receiveLock_);
    for (auto it = received_.begin(); it != received_.end(); ++it) {
        bool answer = (it->kindWord & 0xFF) == KIND_ANSWER;
        if (answer &&
            !(it->payload && it->size >= routing::kSize && GetU32(it->payload, routing::kAsync) != 0))
            continue;
        QueuedMessage item = *it;
        received_.erase(it);
        // The handler may send on this very link, and Loop takes the receive lock, which is not
        // recursive.
        lock.unlock();
        ZeMessageHeader h = item.Header();
        int done;
        if (answer) {
            ZLOG_MSG(LOG_INFO, h, 1, "[Async] received from [%" PRIX64 "] managed by PostMessage",
                     stationId_);
            done = station_ ? station_->DeliverAsyncAnswer(this, &h) : 0;
            ZLOG_MSG(done ? LOG_INFO : LOG_WARNING, h, 1, "[Async] received from [%" PRIX64 "] %s",
                     stationId_, done ? "processed" : "not processed!!");
        } else {
            ZLOG_MSG(LOG_INFO, h, 1, "received from [%" PRIX64 "] managed by PostMessage", stationId_);
            done = ProcessMessage(item);
            ZLOG_MSG(done ? LOG_INFO : LOG_WARNING, h, 1, "received from [%" PRIX64 "] %s", stationId_,
                     done ? "processed" : "not processed!!");
        }
        FreeItem(item);
        return;
    }
}

// Returns nonzero when the station handled the item. The payload stays with the caller, which
// frees it afterwards.
int ZeStationClient::ProcessMessage(QueuedMessage& item) {
    if (!station_)
        return 0;
    ZeMessageHeader h = item.Header();
    uint32_t kind = item.kindWord & 0xFF;
    if (kind == KIND_NOTIFY) {
        if (item.code == TEST_CONNECTION || item.code == STATION_BIRTH || item.code == STATION_DEATH ||
            item.code == NEW_DISCOVERER)
            return station_->ProcessStationNotification(this, &h);
        return station_->DispatchNotification(this, &h);
    }
    if (kind == KIND_ACTION) {
        // On a loopback link the waiter meets its own request here: Send queues 7, WaitAnswer
        // processes 7, and if the dispatch returns 0 the flag ends the wait without the 5000 ms of
        // silence. awaiting_ is checked as well because awaited_ holds 0 when nobody waits.
        int r = station_->DispatchAction(this, &h);
        // A synchronous request that could not be delivered is never answered.
        if (r == 0 && awaiting_ && item.requestId == awaited_ && h.payload && h.size >= routing::kSize &&
            GetU32(h.payload, routing::kAsync) == 0)
            awaitedUndeliverable_ = true;
        return r;
    }
    return 0;
}

int ZeStationClient::SendStationBirth(const StationSlot& slot) {
    if (!station_)
        return 0;
    ZeMessageHeader h{};
    h.kind = KIND_NOTIFY;
    h.requestId = station_->NextMessageId();
    h.code = STATION_BIRTH;
    h.size = sizeof slot;
    // Dropping const does no harm: Send copies the payload and writes only into actions, and this
    // is a notification.
    h.payload = const_cast<StationSlot*>(&slot);
    return Send(&h, 0, nullptr);
}

// Compares the id alone, so a request still unprocessed counts as well as an answer.
bool ZeStationClient::FindReceived(uint32_t requestId) {
    std::lock_guard<std::mutex> g(receiveLock_);
    for (const QueuedMessage& m : received_)
        if (m.requestId == requestId)
            return true;
    return false;
}

size_t ZeStationClient::ReceivedCount() {
    std::lock_guard<std::mutex> g(receiveLock_);
    return received_.size();
}

void ZeStationClient::SenderLoop() {
    if (!loopback_) {
        TcpSenderLoop();
        return;
    }
    for (;;) {
        if (senderStop_)
            break;
        // The stop sets the wake too.
        if (!wake_.Wait(plat::kInfinite))
            continue;
        for (;;) {
            QueuedMessage copy;
            {
                std::lock_guard<std::mutex> g(sendLock_);
                if (sendQueue_.empty())
                    break;
                copy = sendQueue_.front();
            }
            // The queued item keeps its payload until it is unlinked; the receiver gets a copy.
            uint8_t* payload = CopyPayload(copy.payload, copy.size);
            PushReceived(copy.kindWord, copy.requestId, copy.size, copy.code, payload);
            // Unlinked only after the push, because Loop takes an empty queue to mean that nothing
            // is under way; popping earlier would let a later message overtake this one.
            std::lock_guard<std::mutex> g(sendLock_);
            FreeItem(sendQueue_.front());
            sendQueue_.pop_front();
        }
    }
    ZLOG(LOG_WARNING,
         "Station [%" PRIX64 "] Sender Thread end [normal exit]: Sender_thread_end:%d - tcp_snd_socket: 0x%X",
         stationId_, senderStop_ ? 1 : 0, 0xFFFFFFFFu);
}

void ZeStationClient::ReceiverLoop() {
    if (!loopback_) {
        TcpReceiverLoop();
        return;
    }
    // Nothing to receive on a loopback link (the sender delivers): only the stop, which sets the
    // wake, ends the wait. A wait of 100 ms at a time woke the idle program 10 times a second.
    while (!receiverStop_)
        receiverWake_.Wait(plat::kInfinite);
    ZLOG(LOG_INFO, "Station [%" PRIX64 "] Receiver Thread End - bRet:%d - receiver_thread_end: %d",
         stationId_, 1, receiverStop_ ? 1 : 0);
}

// A loopback link has no peer that could fall silent, so this thread only waits for the
// destructor.
void ZeStationClient::WatchdogLoop() {
    watchdogStop_.Wait(plat::kInfinite);
}
