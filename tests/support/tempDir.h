// A scratch directory for one test, removed afterwards; optionally the
// working directory while the test runs (the battle looks its data up
// relative to it).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "battle/data/binaryIo.h"

namespace vxm::test {

class TempDir {
public:
    explicit TempDir(bool enter = false)
    {
        char pattern[] = "/tmp/vxmtest.XXXXXX";
        path_ = mkdtemp(pattern);
        if (enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempDir()
    {
        if (!previous_.empty())
            std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes bytes to name (relative to the directory), creating folders.
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        std::string full = file(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return full;
    }

private:
    std::string path_;
    std::filesystem::path previous_;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace vxm::test
