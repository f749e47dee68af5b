// Every call and variable resolves by its ordinal to the same address as by
// its name; ordinals are unique; an unknown ordinal gives null.
#include <gtest/gtest.h>

#include <set>

#include "mirtel.h"

namespace {

TEST(Ordinals, ResolveToTheNamedAddress) {
    std::set<unsigned> seen;
#define CHECK_CALL(name, ordinal)                                                     \
    EXPECT_EQ(MirtelProcByOrdinal(ordinal), reinterpret_cast<void*>(&name)) << #name; \
    EXPECT_TRUE(seen.insert(ordinal).second) << "ordinal " << ordinal << " given twice";
#define CHECK_VARIABLE(name, ordinal)                                            \
    EXPECT_EQ(MirtelProcByOrdinal(ordinal), static_cast<void*>(&name)) << #name; \
    EXPECT_TRUE(seen.insert(ordinal).second) << "ordinal " << ordinal << " given twice";
    MIRTEL_CALLS(CHECK_CALL)
    MIRTEL_VARIABLES(CHECK_VARIABLE)
#undef CHECK_CALL
#undef CHECK_VARIABLE
    for (unsigned ordinal : {0u, 22u, 107u, 0xFFFFFFFFu})
        if (!seen.count(ordinal)) {
            EXPECT_EQ(MirtelProcByOrdinal(ordinal), nullptr) << ordinal;
        }
}

}  // namespace
