// A server's turn loop and nothing else, for the kill test: it stores turn
// after turn of one game and prints each turn's number once appendTurn has
// returned, which is the moment a real server acknowledges it.
//   vxm_store_victim WHERE GAME
#include <cstdio>

#include "net/store/storeTestData.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vxm_store_victim WHERE GAME\n");
        return 2;
    }
    const std::string id = argv[2];
    try {
        const auto store = vxm::net::openGameStore(argv[1]);
        // Bounded: the test kills it long before.
        for (int i = 0; i < 100000; ++i) {
            const int64_t n = store->game(id).value().turnNumber;
            store->saveLiveTicks(id, n, vxm::test::liveFor(n), n);
            if (!store->appendTurn(id, vxm::test::turnFor(n), vxm::test::fileFor(n + 1),
                                   vxm::test::rowFor(id, n + 1))) {
                std::fprintf(stderr, "turn %lld was refused\n", static_cast<long long>(n));
                return 1;
            }
            std::printf("%lld\n", static_cast<long long>(n));
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
