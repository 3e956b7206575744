/*
 * Checks which link types give a manager: the numbers just below kLibrary and just above
 * kClassForm give null, while the three tested between them give managers that differ in whether
 * their module is loaded.
 */
#include "server_manager/create_server_manager.h"

#include "server_client/client_link_type.h"

#include <gtest/gtest.h>

namespace {

TEST(CreateServerManagerTest, BuildsTheThreeLinkTypesOnly)
{
    EXPECT_EQ(CreateServerManager(client_link::kLibrary - 1, false), nullptr);
    EXPECT_EQ(CreateServerManager(client_link::kClassForm + 1, false), nullptr);
    // No maker's library here: its link type builds a manager that never connects.
    const auto makersLibrary = CreateServerManager(client_link::kLibrary, false);
    // ASSERT stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE(makersLibrary, nullptr);
    EXPECT_FALSE(makersLibrary->IsModuleLoaded());
    for (const int linkType : {client_link::kBuiltIn, client_link::kClassForm}) {
        SCOPED_TRACE(linkType);
        const auto manager = CreateServerManager(linkType, false);
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(manager->IsModuleLoaded());
    }
}

} // namespace
