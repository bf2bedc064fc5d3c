// What the two back ends share: how a store is opened, the layout version,
// and how passwords are kept out of the sentences a store throws.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/store/gameStore.h"

namespace vxm::net::detail {

// The layout of the tables a store writes; a database holding a larger
// number was written by a newer server and is refused rather than damaged
// (a server that knew no sealed games would play them as lockstep ones).
// 2: games carry the sealed mark.
constexpr int schemaVersion = 2;

std::unique_ptr<GameStore> openSqliteStore(const std::string& path);
std::unique_ptr<GameStore> openPostgresStore(const std::string& address);

// Every form in which a password may appear in a PostgreSQL address (as
// written and percent-decoded, in the user part and as a password=
// parameter), so that it can be struck out of any message.
std::vector<std::string> secretsInAddress(const std::string& address);
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets);

// A short printable form of an id that did not pass validGameId, for
// messages: odd bytes are shown as \xNN and long ones are cut.
std::string printable(const std::string& text);

} // namespace vxm::net::detail

namespace vxm::net::detail {

// A disk syncs a few hundred times a second at best, so writes that arrive
// together from several threads (a server's many games) share one
// transaction and one sync: the first caller to find no commit under way
// leads, taking every write queued so far into the next transaction; the
// others wait, and each returns once the transaction holding its write is
// durable. A lone caller pays one sync, as without it.
class GroupCommit {
public:
    struct Pending {
        std::function<bool()> job;
        bool result = false;
        std::exception_ptr error;
        bool done = false;
    };
    // Runs the jobs in order in one transaction, setting each one's result
    // or error; throws when the transaction as a whole fails.
    using Commit = std::function<void(const std::vector<Pending*>&)>;

    explicit GroupCommit(Commit commit) : commit_(std::move(commit)) {}

    bool run(std::function<bool()> job)
    {
        Pending mine;
        mine.job = std::move(job);
        std::unique_lock lock(mutex_);
        queue_.push_back(&mine);
        while (!mine.done) {
            if (leading_) {
                changed_.wait(lock);
                continue;
            }
            leading_ = true;
            std::vector<Pending*> batch;
            batch.swap(queue_);
            lock.unlock();
            try {
                commit_(batch);
            } catch (...) {
                for (Pending* p : batch)
                    p->error = std::current_exception();
            }
            lock.lock();
            for (Pending* p : batch)
                p->done = true;
            leading_ = false;
            changed_.notify_all();
        }
        if (mine.error)
            std::rethrow_exception(mine.error);
        return mine.result;
    }

private:
    Commit commit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending*> queue_;
    bool leading_ = false;
};

} // namespace vxm::net::detail
