// Stands in for the battle program in the launcher's tests: records the
// working directory and every argument it was started with, each ended by a
// zero byte, in "battle-args.rec" of its working directory; after "-net -",
// as the battle does, the first line of its standard input too, as a last
// field "stdin:LINE". The file appears whole or not at all, so the test can
// wait for it.
#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::string record;
    char cwd[4096];
    record += getcwd(cwd, sizeof cwd) ? cwd : "?";
    record += '\0';
    bool linkOnInput = false;
    for (int i = 1; i < argc; ++i) {
        record += argv[i];
        record += '\0';
        linkOnInput = linkOnInput || (i + 1 < argc && std::string(argv[i]) == "-net" && std::string(argv[i + 1]) == "-");
    }
    if (linkOnInput) {
        std::string line;
        for (int c = std::getchar(); c != EOF && c != '\n' && line.size() < 4096; c = std::getchar())
            line += char(c);
        record += "stdin:" + line;
        record += '\0';
    }
    std::FILE* f = std::fopen("battle-args.tmp", "wb");
    if (!f)
        return 1;
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
    return std::rename("battle-args.tmp", "battle-args.rec") == 0 ? 0 : 1;
}
