// What the program tests do at the battle window, as a player does it
// through the X display: start VXM in a folder of its own, press keys and
// click over its window, take its screenshots (F12) and read them, wait for
// its log, and quit it.
#pragma once

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "battle/data/binaryIo.h"
#include "support/childProcess.h"
#include "support/tempDir.h"

namespace vxm::test {

inline pid_t start(const std::vector<std::string>& args, const std::string& dir, bool withDisplay)
{
    std::vector<std::string> argv{VXM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // What the program keeps in the user's data folder stays with the run.
    test::ChildSetUp setUp{dir, {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + dir + "/userdata"}};
    if (!withDisplay)
        setUp.unset.push_back("DISPLAY");
    return test::startChild(argv, setUp);
}

inline bool waitFor(pid_t pid, int& status, std::chrono::seconds limit)
{
    const int ended = test::waitUpTo(pid, limit);
    if (ended == test::notEnded)
        return false;
    status = ended;
    return true;
}

inline void shell(const std::string& command) { [[maybe_unused]] int r = std::system(command.c_str()); }

// How long a wait may take before it counts as a hang: start-up and frames
// under the sanitizers on a busy machine take seconds, never a minute.
constexpr std::chrono::seconds aHang{60};

// Runs xdotool actions on a window, "$w" naming it; false while no such
// window is shown.
using WindowActions = std::function<bool(const std::string&)>;

// xdotool against the battle window.
inline bool onBattleWindow(const std::string& actions)
{
    return std::system(("w=$(xdotool search --onlyvisible --name '^VXM$' 2>/dev/null | tail -1); [ -n \"$w\" ] && "
                        "xdotool " + actions + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether `done` holds within the span, looked at every 50 ms.
inline bool holdsWithin(const std::function<bool()>& done, std::chrono::milliseconds span)
{
    for (auto until = std::chrono::steady_clock::now() + span;; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        if (done())
            return true;
        else if (std::chrono::steady_clock::now() >= until)
            return false;
}

// When a press's effect may be looked for: while the key is down (a log
// line, a file, the program's end), or only once it is up again (a
// screenshot, which F12 takes while the other key is up).
enum class Look { whileHeld, onceUp };

// Presses the keys (xdotool names, "ctrl+q") over the window until `done`
// says their effect shows, each hold twice the last up to 5 s. The keys are
// only sampled when the loop comes round, and on a busy machine a frame can
// outlast a short hold, so a press is never trusted to have been seen: it is
// judged by what it does. False when a minute brings no effect.
inline bool pressUntil(const std::string& keys, const std::function<bool()>& done, Look look = Look::whileHeld,
                       const WindowActions& on = onBattleWindow)
{
    auto hold = std::chrono::milliseconds(300);
    for (auto until = std::chrono::steady_clock::now() + aHang; std::chrono::steady_clock::now() < until;
         hold = std::min(hold * 2, std::chrono::milliseconds(5000))) {
        const bool down = on("windowfocus $w mousemove --window $w 320 240 keydown " + keys);
        const bool seen = down && look == Look::whileHeld ? holdsWithin(done, hold)
                                                          : (std::this_thread::sleep_for(hold), false);
        shell("xdotool keyup " + keys + " >/dev/null 2>&1");
        if (seen || (down && done()))
            return true;
    }
    return false;
}

// Keeps the keys down until `done`, for up to a minute, for a key that acts
// once however long it is held (F12, Ctrl+Q). The press is made again each
// second without letting go, in case the window was not yet there to take it.
// The pointer goes to the middle first unless `pointerStays`.
inline bool holdUntil(const std::string& keys, const std::function<bool()>& done, const WindowActions& on = onBattleWindow,
                      bool pointerStays = false)
{
    const std::string pointer = pointerStays ? "" : "mousemove --window $w 320 240 ";
    bool seen = false;
    for (auto until = std::chrono::steady_clock::now() + aHang; !seen && std::chrono::steady_clock::now() < until;) {
        on("windowfocus $w " + pointer + "keydown " + keys);
        seen = holdsWithin(done, std::chrono::seconds(1));
    }
    shell("xdotool keyup " + keys + " >/dev/null 2>&1");
    return seen;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // top row first

    // Reads the 24-bit pictures F12 writes.
    static Picture fromBmp(const std::string& path)
    {
        Picture p;
        Bytes b;
        std::string error;
        if (!readWholeFile(path, b, error) || b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24)
            return p;
        const int32_t offset = getInt32(&b[10]);
        p.width = getInt32(&b[18]);
        p.height = getInt32(&b[22]);
        const std::size_t stride = (std::size_t(p.width) * 3 + 3) / 4 * 4;
        if (p.width <= 0 || p.height <= 0 || b.size() < std::size_t(offset) + stride * std::size_t(p.height))
            return Picture{};
        p.rgb.resize(std::size_t(p.width) * std::size_t(p.height) * 3);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint8_t* px = &b[std::size_t(offset) + stride * std::size_t(p.height - 1 - y) + std::size_t(x) * 3];
                uint8_t* to = &p.rgb[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3];
                to[0] = px[2];
                to[1] = px[1];
                to[2] = px[0];
            }
        return p;
    }

    // As fromBmp, once the file that has appeared is written to its last
    // row; empty when that takes a minute.
    static Picture onceWhole(const std::string& path)
    {
        Picture shot;
        for (int i = 0; i < 600 && shot.width == 0; ++i) {
            shot = fromBmp(path);
            if (shot.width == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return shot;
    }

    // The share of pixels that are not black, in rows y0..y1 (top down).
    double litShare(int y0 = 0, int y1 = -1) const
    {
        if (y1 < 0)
            y1 = height - 1;
        std::size_t lit = 0, all = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < width; ++x, ++all) {
                const uint8_t* px = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
                lit += px[0] > 16 || px[1] > 16 || px[2] > 16;
            }
        return all ? double(lit) / double(all) : 0.0;
    }

    // Pixels in rows y0..y1 of a pure red (player 1's colour).
    int redPixels(int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
                n += px[0] > 96 && px[1] < 24 && px[2] < 24;
            }
        return n;
    }
};

inline bool logHolds(const TempDir& dir, const std::string& piece)
{
    return test::readText(dir.file("LogFile.txt")).find(piece) != std::string::npos;
}

// Waits until the log of the run in dir holds the piece; start-up under the
// sanitizers on a busy machine takes a while, a minute is a hang.
inline bool waitForLog(const TempDir& dir, const std::string& piece, int seconds = 60)
{
    return holdsWithin([&] { return logHolds(dir, piece); }, std::chrono::seconds(seconds));
}

inline bool waitForFile(const std::string& path, int seconds = 60)
{
    return holdsWithin([&] { return std::filesystem::exists(path); }, std::chrono::seconds(seconds));
}

// The name the program gives its next screenshot in dir: the first number
// not taken.
inline std::string nextShotName(const std::string& dir)
{
    for (int n = 1;; ++n)
        if (std::string name = dir + "/shot" + std::to_string(n) + ".bmp"; !std::filesystem::exists(name))
            return name;
}

// F12 on the window, and the picture it wrote; empty when none comes within
// a minute. The key stays down until the file is there: the program takes
// one shot however long F12 is held.
inline Picture takeShot(const std::string& dir, const WindowActions& on = onBattleWindow, bool pointerStays = false)
{
    const std::string name = nextShotName(dir);
    if (!holdUntil("F12", [&] { return std::filesystem::exists(name); }, on, pointerStays))
        return Picture{};
    return Picture::onceWhole(name);
}

inline Picture takeShot(const TempDir& dir) { return takeShot(dir.path()); }

// Ctrl+Q held until the program has ended, SIGKILL when a minute was not
// enough; its exit status in `status`.
inline void quit(pid_t pid, int& status)
{
    if (holdUntil("ctrl+q", [&] { return waitFor(pid, status, std::chrono::seconds(0)); }))
        return;
    kill(pid, SIGKILL);
    waitFor(pid, status, std::chrono::seconds(5));
}

} // namespace vxm::test
