// What the program tests do at the battle window, as a player does it
// through the X display: start VXM in a folder of its own, press keys and
// click over its window, take its screenshots (F12) and read them, wait for
// its log, and quit it.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

// Holds Ctrl+Q over the battle window, as a player quits.
inline void pressCtrlQ()
{
    shell("w=$(xdotool search --onlyvisible --name '^VXM$' 2>/dev/null | tail -1); [ -n \"$w\" ] && "
          "xdotool windowfocus $w mousemove --window $w 100 100 keydown ctrl keydown q sleep 0.5 keyup q keyup ctrl");
}

// Holds a key over the battle window long enough for a logic tick to see it.
inline void holdKey(const std::string& name)
{
    shell("w=$(xdotool search --onlyvisible --name '^VXM$' 2>/dev/null | tail -1); [ -n \"$w\" ] && "
          "xdotool windowfocus $w mousemove --window $w 320 240 keydown " + name + " sleep 0.3 keyup " + name +
          " sleep 0.3");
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

// Runs xdotool against the battle window: `actions` follow "--window $w"
// style commands, with $w naming the window.
inline void onBattleWindow(const std::string& actions)
{
    shell("w=$(xdotool search --onlyvisible --name '^VXM$' 2>/dev/null | tail -1); [ -n \"$w\" ] && xdotool " + actions);
}

// Waits until the log of the run in dir holds the piece; start-up under the
// sanitizers on a busy machine takes a while, a minute is a hang.
inline bool waitForLog(const TempDir& dir, const std::string& piece, int seconds = 60)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (test::readText(dir.file("LogFile.txt")).find(piece) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The hand-over's autosave is written while the battle runs on; a loaded
// machine may take a while.
inline bool waitForFile(const std::string& path, int seconds = 30)
{
    for (int i = 0; i < seconds * 10 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(path);
}

// F12, and the picture it wrote as the n-th screenshot.
inline Picture takeShot(const TempDir& dir, int n)
{
    // A press while the battle is busy (writing the autosave) goes unseen.
    const std::string name = dir.file("shot" + std::to_string(n) + ".bmp");
    for (int attempt = 0; attempt < 5; ++attempt) {
        holdKey("F12");
        if (waitForFile(name, 3))
            break;
    }
    return Picture::onceWhole(name);
}

inline void quit(pid_t pid, int& status)
{
    for (int attempt = 0; attempt < 10 && status == -999; ++attempt) {
        pressCtrlQ();
        waitFor(pid, status, std::chrono::seconds(2));
    }
    if (status == -999) {
        kill(pid, SIGKILL);
        waitFor(pid, status, std::chrono::seconds(5));
    }
}

} // namespace vxm::test
