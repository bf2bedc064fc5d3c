// What the net play program tests share: a real VXM on one seat of a net
// game, driven through the X display as a player drives it and judged by its
// log; a skirmish on a real VXMServer of its own; one turn as a player plays
// it; and how long a turn takes to reach the other window.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/netFixture.h"
#include "program/battleWindow.h"
#include "program/programFixture.h"
#include "support/childProcess.h"

namespace vxm::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::set<std::string> battleWindows()
{
    std::set<std::string> ids;
    if (FILE* p = ::popen("xdotool search --onlyvisible --name '^VXM$' 2>/dev/null", "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, p))
            ids.insert(std::string(line, std::strcspn(line, "\n")));
        ::pclose(p);
    }
    return ids;
}

// Another player's computer: the game installed in a folder of that
// player's, the program run as that user.
struct Elsewhere {
    std::string dir;     // the working folder, the user's own
    std::string program; // the battle program installed there
    uid_t uid = 0;
    gid_t gid = 0;
};

// One VXM on one seat, in a working folder of its own.
class Window {
public:
    explicit Window(std::string link) : link_(std::move(link)) { field_.emplace(); }
    Window(std::string link, Elsewhere elsewhere) : link_(std::move(link)), elsewhere_(std::move(elsewhere)) {}
    ~Window()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            test::finish(pid_);
        }
    }

    const std::string& dir() const { return elsewhere_ ? elsewhere_->dir : field_->dir.path(); }
    std::string log() const { return test::readText(dir() + "/LogFile.txt"); }
    bool logHas(const std::string& piece) const { return log().find(piece) != std::string::npos; }

    // Waits until the log holds the piece; the time it was first seen.
    std::optional<Clock::time_point> awaitLog(const std::string& piece, std::chrono::seconds limit = aHang) const
    {
        for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(2ms))
            if (logHas(piece))
                return Clock::now();
        return std::nullopt;
    }

    // Starts the program and waits for its window and the battle from the
    // server. The link goes on its standard input, as the launcher hands it
    // over, out of the process's arguments.
    bool open(std::vector<std::string> extra = {})
    {
        const std::set<std::string> before = expectLaunch();
        std::vector<std::string> args = {elsewhere_ ? elsewhere_->program : VXM_BINARY, "-window", "-net", "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (elsewhere_)
            pid_ = test::startChildAs(elsewhere_->uid, elsewhere_->gid, args,
                                      {dir(), {"XDG_DATA_HOME", "HOME", "XAUTHORITY", "XDG_RUNTIME_DIR"},
                                       {"XDG_DATA_HOME=" + dir() + "/userdata", "HOME=" + dir()}},
                                      link_ + "\n");
        else
            pid_ = test::startChild(args, {dir(), {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + dir() + "/userdata"}},
                                    link_ + "\n");
        return awaitWindow(before);
    }

    // Before someone else starts the program in this window's folder (the
    // launcher): the battle windows already shown, and no log of a run before.
    std::set<std::string> expectLaunch() const
    {
        std::filesystem::remove(dir() + "/LogFile.txt");
        return battleWindows();
    }

    // Takes on the program someone else started here (a child of the test
    // all the same, which adopts what the launcher leaves behind) and waits
    // for its window as open() does.
    bool adopt(pid_t pid, const std::set<std::string>& before)
    {
        pid_ = pid;
        id_.clear();
        return awaitWindow(before);
    }

    // xdotool actions on this window ("$w" is its id).
    void act(const std::string& actions) const
    {
        shell("w=" + id_ + "; xdotool windowraise $w windowfocus --sync $w mousemove --window $w 320 240 sleep 0.2 " + actions +
              " >/dev/null 2>&1");
    }
    // The same for pressUntil and holdUntil, which focus it themselves.
    WindowActions actions() const
    {
        return [id = id_](const std::string& a) {
            return !id.empty() && std::system(("w=" + id + "; xdotool " + a + " >/dev/null 2>&1").c_str()) == 0;
        };
    }
    // For keys the program reads from its key buffer (the chat line): a
    // press is kept however short, so it needs no hold.
    void type(const std::string& key) const { act("key " + key); }
    // The button held for `hold`: a tick sees it only if one comes round
    // meanwhile.
    void click(int x, int y, std::chrono::milliseconds hold = 300ms) const
    {
        act("mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 mousedown 1 sleep " +
            std::to_string(hold.count() / 1000.0) + " mouseup 1");
    }
    // F12, which also shows that the loop runs: the shot is taken in it.
    Picture shot() const { return takeShot(dir(), actions()); }

    // Ctrl+Q held until the program ends, and the exit status.
    int quit()
    {
        int status = test::notEnded;
        holdUntil("ctrl+q", [&] { return (status = test::waitUpTo(pid_, 0ms)) != test::notEnded; }, actions());
        if (status == test::notEnded) {
            ::kill(pid_, SIGKILL);
            status = test::finish(pid_);
        }
        pid_ = -1;
        id_.clear();
        return status;
    }

    // What any user of the machine may read of the running program.
    std::string commandLine() const { return test::readText("/proc/" + std::to_string(pid_) + "/cmdline"); }

    // Started without a window to drive, the link typed as its argument:
    // ends by itself.
    int runToEnd(std::chrono::seconds limit)
    {
        pid_ = test::startChild({VXM_BINARY, "-window", "-net", link_}, {dir(), {}, {}});
        int status = test::waitUpTo(pid_, limit);
        if (status == test::notEnded) {
            ::kill(pid_, SIGKILL);
            test::finish(pid_);
        }
        pid_ = -1;
        return status;
    }

    const test::Battlefield& field() const { return *field_; }

private:
    bool awaitWindow(const std::set<std::string>& before)
    {
        if (!awaitLog("Loading Textures...Complete", aHang))
            return false;
        holdsWithin(
            [&] {
                for (const std::string& id : battleWindows())
                    if (!before.count(id))
                        id_ = id;
                return !id_.empty();
            },
            aHang);
        return !id_.empty() && shot().width > 0;
    }

    std::optional<test::Battlefield> field_;
    std::string link_;
    std::optional<Elsewhere> elsewhere_;
    pid_t pid_ = -1;
    std::string id_;
};

// A skirmish of one tank a side on a grass field, on a server of its own.
struct NetGame {
    test::Battlefield files;
    net::test::TempDir data;
    net::test::ServerProcess server{data.path / "server", net::test::freePort()};
    std::vector<std::string> links;

    // `createToo`: more of VXMServer --create's switches; `southTanks`: the
    // size of South's army; `sealed`: the server plays the turns and sends
    // each window its army's view.
    explicit NetGame(const std::vector<std::string>& createToo = {}, int southTanks = 1, bool sealed = false)
    {
        server.start();
        for (const char* name : {"North", "South"})
            files.dir.write(std::string(name) + "1.vxa",
                            encodeArmy(ArmyFile{name, {ArmyUnitType{"Tank", 1, 0, 1, 2, 20, 10,
                                                                    name[0] == 'S' ? southTanks : 1}}}));
        std::vector<std::string> args = {VXM_SERVER_PATH, "--create", "--map", files.dir.file("basevxm/maps/Field.vxt"),
                                         "--army", files.dir.file("North1.vxa"), "--army", files.dir.file("South1.vxa"),
                                         "--listen", "127.0.0.1:" + std::to_string(server.port())};
        // Lockstep unless asked: most windows are held to what a program
        // that plays the turns itself writes in its log.
        if (!sealed)
            args.push_back("--lockstep");
        args.insert(args.end(), createToo.begin(), createToo.end());
        for (const std::string& a : server.where())
            args.push_back(a);
        std::string out;
        EXPECT_EQ(net::test::runProgram(args, data.path, out), 0) << out;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("vexmoor://", 0) == 0)
                links.push_back(line);
        EXPECT_EQ(links.size(), 2u) << out;
    }
};

// Placement (the one tank, one click), a move, then F9 until the turn
// passes, on a machine so loaded that a frame may take longer than a short
// press (a press no tick saw is lost, and F9 while the tank drives is
// ignored): the clicks held long after the pointer has settled, then F9
// again until the log says the turn is sent. A press too many does no harm:
// once the turn has passed the window only watches. False when the turn is
// not sent within the limit.
inline bool playTurnUntilSent(const Window& w, int turn, std::chrono::seconds limit = 90s)
{
    const std::string sent = "Turn " + std::to_string(turn) + " played here and sent";
    const auto click = [&](int x, int y) {
        w.act("mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) +
              " sleep 0.6 mousedown 1 sleep 0.6 mouseup 1 sleep 0.4");
    };
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        click(320, 240); // placement, or the tank picked
        click(320, 180); // a move
        std::this_thread::sleep_for(1s); // the tank drives
        for (int press = 0; press < 8 && Clock::now() < until; ++press) {
            w.act("keydown F9 sleep 0.6 keyup F9 sleep 0.2");
            if (w.awaitLog(sent, 1s))
                return true;
        }
    }
    return w.logHas(sent);
}

// Milliseconds from the mover's log telling the turn's last tick was played
// and sent to the watcher's log telling it was played there; both logs are
// read together, so neither waits for the other.
inline std::optional<double> arrivalWithin(std::chrono::seconds limit, const Window& mover, const std::string& sentLine,
                                           const Window& watcher, const std::string& seenLine)
{
    std::optional<Clock::time_point> sent, seen;
    for (auto until = Clock::now() + limit; (!sent || !seen) && Clock::now() < until;
         std::this_thread::sleep_for(1ms)) {
        if (!sent && mover.logHas(sentLine))
            sent = Clock::now();
        if (!seen && watcher.logHas(seenLine))
            seen = Clock::now();
    }
    if (!sent || !seen)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(*seen - *sent).count();
}

inline std::optional<double> arrival(const Window& mover, const std::string& sentLine, const Window& watcher,
                                     const std::string& seenLine)
{
    return arrivalWithin(3 * aHang, mover, sentLine, watcher, seenLine);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace vxm::test
