// The store tests run every case against both back ends: a SQLite file in a
// scratch folder and a fresh database on one real PostgreSQL server, which
// the whole test program shares (starting one takes seconds).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "net/store/gameStore.h"
#include "support/postgres.h"
#include "support/tempDir.h"

namespace vxm::test {

inline PostgresServer& sharedPostgres()
{
    static PostgresServer server;
    return server;
}

class StoreTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "sqlite") {
            where_ = "sqlite:" + dir_.file("games.db");
        } else {
            PostgresServer& server = sharedPostgres();
            if (!server.ok()) {
                if (postgresRequired())
                    FAIL() << "PostgreSQL is needed in CI: " << server.why();
                GTEST_SKIP() << "no PostgreSQL to test against: " << server.why();
            }
            static std::atomic<int> databases{0};
            where_ = server.newDatabase("store" + std::to_string(++databases));
            ASSERT_FALSE(where_.empty()) << server.why();
        }
        store_ = net::openGameStore(where_);
    }

    std::unique_ptr<net::GameStore> open() const { return net::openGameStore(where_); }

    // Another database of the same kind, empty: no tables yet.
    std::string freshWhere()
    {
        static std::atomic<int> fresh{0};
        const std::string name = "fresh" + std::to_string(++fresh);
        return GetParam() == "sqlite" ? "sqlite:" + dir_.file(name + ".db") : sharedPostgres().newDatabase(name);
    }

    TempDir dir_;
    std::string where_;
    std::unique_ptr<net::GameStore> store_;
};

inline std::string backendName(const testing::TestParamInfo<std::string>& info) { return info.param; }

} // namespace vxm::test
