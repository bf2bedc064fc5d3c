/*
 * Turns a data file's relative path into a real one. It tries the bound battle's game directory,
 * then basevxm, then an installed base directory. Each search first tries the exact spelling.
 * Failing that, it walks the path one component at a time, swapping each for a directory entry
 * that matches it without regard to case. The installed base is a function-local static, so
 * setInstalledBaseDirectory must run before lookups that rely on it.
 */
#include "dataFiles.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "battle/state/battleState.h"

namespace fs = std::filesystem;

namespace vxm {

namespace {

Text& installedBase()
{
    static Text directory;
    return directory;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of `dir` named `name`, preferring the exact spelling; empty when
// there is none.
std::string matchEntry(const fs::path& dir, std::string_view name)
{
    // An exact match wins even where a differently cased twin exists. A directory that cannot be
    // read yields no match, and so does a failed iteration.
    std::error_code ec;
    if (fs::exists(dir / std::string(name), ec))
        return std::string(name);
    // Sorted, so that a directory holding both "A" and "a" resolves the same
    // way on every run.
    std::string best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name) && (best.empty() || entry < best))
            best = entry;
    }
    return best;
}

} // namespace

Text findFileIgnoringCase(std::string_view directory, std::string_view subPath)
{
    Text exact = Text(directory) + "/" + subPath;
    if (exists(exact.c_str()))
        return exact;
    fs::path resolved(std::string{directory});
    std::string_view rest = subPath;
    while (!rest.empty()) {
        // Both slash and backslash separate components, and empty or "." parts are skipped, so
        // "maps//./Skirmish.vxt" resolves like "maps/Skirmish.vxt".
        std::size_t cut = rest.find_first_of("/\\");
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return {}; // data names never climb out of their directory
        // Each component is matched inside the directory resolved so far. For example,
        // "MAPS/skirmish.VXT" against a tree holding maps/Skirmish.vxt becomes that real path.
        std::string entry = matchEntry(resolved, part);
        if (entry.empty())
            return {};
        resolved /= entry;
    }
    Text found(resolved.string());
    if (found.size() != resolved.string().size() || !exists(found.c_str()))
        return {}; // too long for a path buffer, or a directory
    return found;
}

void setInstalledBaseDirectory(std::string_view directory)
{
    installedBase() = Text(directory);
}

// Uses the bound battle's game directory.
Text lookupDataPath(std::string_view subPath) { return lookupDataPath(subPath, battle().gameDir); }

Text lookupDataPath(std::string_view subPath, std::string_view gameDir)
{
    if (!gameDir.empty()) {
        Text candidate = findFileIgnoringCase(gameDir, subPath);
        if (!candidate.empty())
            return candidate;
    }
    Text base = findFileIgnoringCase(baseDirectory, subPath);
    // The installed base is searched only when basevxm has no match for the path.
    if (base.empty() && !installedBase().empty())
        base = findFileIgnoringCase(installedBase(), subPath);
    // When no directory matched, the plain basevxm path is returned, so the caller always gets a
    // non-empty name to open.
    return base.empty() ? Text(baseDirectory) + "/" + subPath : base;
}

PACKFILE* openDataFile(std::string_view subPath, const char* mode)
{
    return pack_fopen(lookupDataPath(subPath).c_str(), mode);
}

} // namespace vxm
