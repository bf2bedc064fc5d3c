/*
 * Records SHA-256 digests of battle streams as lines appended to a file in the user's data folder,
 * and looks a stream's digest up among them. sha256Hex gives the lower-case hex text that both
 * sides compare. digestStorePath builds on userDataFolder, and a missing folder or file makes the
 * lookup false.
 */
#include "digestStore.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vxm {

namespace {

// A SHA-256 digest is 32 bytes, each written as two hex characters.
constexpr std::size_t digestHexLength = 64;
// A line a turn; far more than any campaign, far less than memory.
constexpr std::uintmax_t largestStore = 64u * 1024u * 1024u;

} // namespace

std::string sha256Hex(const Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives empty text, which can never match a 64-character line.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr))
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string userDataFolder()
{
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/vexmoor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/vexmoor";
    return {};
}

std::string digestStorePath()
{
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : folder + "/turns.sha256";
}

bool rememberWrittenState(const Bytes& battleStream, std::string& error)
{
    const std::string path = digestStorePath();
    if (path.empty()) {
        error = "neither XDG_DATA_HOME nor HOME names a data folder";
        return false;
    }
    std::error_code ec;
    // A failure here is not reported itself; it shows up as the fopen failure below.
    std::filesystem::create_directories(userDataFolder(), ec);
    const std::string line = sha256Hex(battleStream) + "\n";
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        error = "cannot open " + path + " to add to it";
        return false;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool wroteState(const Bytes& battleStream)
{
    const std::string path = digestStorePath();
    std::error_code ec;
    // A missing file sets ec and gives false, and a store larger than largestStore is not read at
    // all.
    if (path.empty() || std::filesystem::file_size(path, ec) > largestStore || ec)
        return false;
    const std::string wanted = sha256Hex(battleStream);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.size() == digestHexLength && line == wanted)
            return true;
    return false;
}

} // namespace vxm
