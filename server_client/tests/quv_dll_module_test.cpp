/*
 * Tests the adapter that calls a client library through a table of function pointers, looked up by
 * export symbol at load time or bound to the built-in client. A scripted library with a few
 * symbols shows what the module does when an entry is missing, throws or gives back a bad length.
 * The scripted entries report through the global calls, and faults are read from client_fault;
 * both outlive a single test, so QuvDllModuleTest resets them in SetUp. Further tests load a test
 * library at run time and drive the built-in client against a fake server.
 */
#include "server_client/builtin_client.h"
#include "server_client/client_link_type.h"
#include "server_client/detail/client_fault_guard.h"
#include "server_client/detail/client_library_loader.h"
#include "server_client/quv_dll_module.h"
#include "server_client/tests/client_test_fixture.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace client_test {
namespace {

// What the scripted library entries saw.
struct Calls
{
    int OpenServer = 0;
    // Starts at -1 because 0 is the version that arrives when the plain OpenServer falls back to
    // this entry, and the two must be told apart.
    int OpenServerExVersion = -1;
    unsigned char* Flags = nullptr;
};
// Global because the scripted entries are plain functions with the library's signatures and have
// no parameter for a context.
Calls calls;

int ScriptedOpenServer(char*, char*, int, int, int)
{
    ++calls.OpenServer;
    return 1;
}

int ScriptedOpenServerEx(char*, char*, int, int, int, unsigned short version)
{
    calls.OpenServerExVersion = version;
    return 2;
}

int ScriptedLiveEx(int, int*, TRealCamReqFromServerEX*, unsigned char**)
{
    return 1;
}

int ScriptedStatusWithFlags(int, TCamStatusData*, unsigned char* flags)
{
    // Writes the whole of kSharedFlagBufferSize, so a smaller buffer behind the pointer would be
    // overrun here.
    std::memset(flags, 1, QuvDllModule::kSharedFlagBufferSize);
    calls.Flags = flags;
    return 1;
}

int Throwing(int*)
{
    throw std::runtime_error("fault");
}

int ThrowingEvent(int, char*)
{
    throw std::runtime_error("fault");
}

int GoodIndex(int, int, int, double, double, unsigned short*, int)
{
    return 5;
}

int ThrowingIndex(int, int, int, double, double, unsigned short*, int)
{
    throw std::runtime_error("fault");
}

double ThrowingPosition(int)
{
    throw std::runtime_error("fault");
}

int LongName(int, int, void*, int* length)
{
    *length = 200;
    return 1;
}

template <typename Entry>
void* Address(Entry entry)
{
    // The bits are copied, since the language does not guarantee a direct cast from a function
    // pointer to void*; both must have the same size.
    void* address = nullptr;
    std::memcpy(&address, &entry, sizeof(address));
    return address;
}

// A library that is always there and answers symbol look-ups from a table.
class ScriptedLibrary : public IClientLibrary
{
public:
    // asked is not owned and may be null; when given, it collects the looked-up names in order and
    // has to outlive the library.
    explicit ScriptedLibrary(std::map<std::string, void*> symbols, std::vector<std::string>* asked = nullptr)
        : symbols_(std::move(symbols)), asked_(asked)
    {
    }

    bool Load() override { return true; }
    void Unload() override { }
    bool IsLoaded() const override { return true; }
    void* Symbol(const char* name) const override
    {
        if (asked_)
            asked_->push_back(name);
        const auto found = symbols_.find(name);
        return found == symbols_.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, void*> symbols_;
    std::vector<std::string>* asked_;
};

// Load gives 0 even over an empty table: a missing entry is no load error and shows only when it
// is called.
std::unique_ptr<QuvDllModule> LoadedOver(std::map<std::string, void*> symbols)
{
    auto module = std::make_unique<QuvDllModule>(std::make_unique<ScriptedLibrary>(std::move(symbols)));
    EXPECT_EQ(module->Load(), 0);
    return module;
}

class QuvDllModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        calls = Calls();
        client_fault::Clear();
    }
};

TEST_F(QuvDllModuleTest, WithoutAClientLibraryLoadFails)
{
    QuvDllModule module(false);
    EXPECT_EQ(module.Load(), client_result::kLibraryNotLoaded);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_FALSE(module.HasExApi());
    // With no CloseAll entry bound, the call is reported as an access violation, 0xc0000005, and
    // turned into the result 0 and a recorded text instead of ending the process.
    EXPECT_EQ(module.CloseAll(), 0);
    EXPECT_EQ(client_fault::Text(), "!SEHCloseAll: Exception 0xc0000005");

    QuvDllModule named(std::make_unique<ClientLibraryLoader>(std::vector<std::string> {"QuvNoSuchLibrary"}));
    EXPECT_EQ(named.Load(), client_result::kLibraryNotLoaded);
}

TEST_F(QuvDllModuleTest, LibraryNamesAreSearchedFromNineDown)
{
    const std::vector<std::string> expected
        = {"QuvDll9", "QuvDll8", "QuvDll7", "QuvDll6", "QuvDll5", "QuvDll4", "QuvDll3", "QuvDll2", "QuvDll1", "QuvDll"};
    EXPECT_EQ(ClientLibraryLoader::DefaultNames(), expected);
    EXPECT_EQ(client_link::kApplication, client_link::kBuiltIn);
}

TEST_F(QuvDllModuleTest, BindsEveryEntryByItsExportSymbol)
{
    std::vector<std::string> asked;
    // Action is the one symbol that can be found. The look-ups follow a fixed order, which is why
    // the names below are checked by position, and an entry not found, such as WD, stays null
    // without failing the load.
    QuvDllModule module(std::make_unique<ScriptedLibrary>(
        std::map<std::string, void*> {{"QuvClient_Action$qqsii", Address(&QuvClient_Action)}}, &asked));
    EXPECT_EQ(module.Load(), 0);
    EXPECT_TRUE(module.IsLoaded());
    ASSERT_EQ(asked.size(), kQuvClientEntryCount);
    EXPECT_EQ(asked[0], "QuvClient_OpenServer$qqspct1iii");
    EXPECT_EQ(asked[15], "QuvClient_Action$qqsii");
    EXPECT_EQ(asked[20], "QuvClient_GetCamsStatus$qqsip14TCamStatusDatapuc");
    EXPECT_EQ(asked[52], "QuvClient_VexaDetect$qqspcipiii");
    EXPECT_EQ(module.Functions().Action, &QuvClient_Action);
    EXPECT_EQ(module.Functions().WD, nullptr);
}

TEST_F(QuvDllModuleTest, BuiltInModeBindsAll53Entries)
{
    QuvDllModule module(true);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_EQ(module.Load(), 0);
    EXPECT_TRUE(module.IsLoaded());
    EXPECT_TRUE(module.HasExApi());
    for (const QuvClientExport& entry : kQuvClientExports) {
        SCOPED_TRACE(entry.Name);
        void* address = nullptr;
        // Offset is the byte position of the pointer within the function table; copying the bytes
        // reads it without naming its type, as the entries differ in signature.
        std::memcpy(&address, reinterpret_cast<const unsigned char*>(&module.Functions()) + entry.Offset,
                    sizeof(address));
        EXPECT_NE(address, nullptr);
    }
    EXPECT_EQ(module.Unload(), 0);
    EXPECT_FALSE(module.IsLoaded());
}

TEST_F(QuvDllModuleTest, OpeningFallsBackBetweenThePlainAndTheExtendedEntry)
{
    auto both = LoadedOver({{"QuvClient_OpenServer$qqspct1iii", Address(&ScriptedOpenServer)},
                            {"QuvClient_OpenServerEx$qqspct1iiius", Address(&ScriptedOpenServerEx)}});
    // With both entries there, the extended one serves both calls, and the plain call passes
    // version 0. With the plain entry alone, further down, OpenServerEx drops its 715 and uses
    // that one.
    EXPECT_EQ(both->OpenServer("h", "1.2.3.4", 5001, 0, 1), 2);
    EXPECT_EQ(calls.OpenServerExVersion, 0);
    EXPECT_EQ(both->OpenServerEx("h", "1.2.3.4", 5001, 0, 1, 715), 2);
    EXPECT_EQ(calls.OpenServerExVersion, 715);
    EXPECT_EQ(calls.OpenServer, 0);

    auto plain = LoadedOver({{"QuvClient_OpenServer$qqspct1iii", Address(&ScriptedOpenServer)}});
    EXPECT_EQ(plain->OpenServerEx("h", "1.2.3.4", 5001, 0, 1, 715), 1);
    EXPECT_EQ(calls.OpenServer, 1);
}

TEST_F(QuvDllModuleTest, ExtendedApiNeedsBothExtendedEntries)
{
    const std::pair<const char*, void*> openEx {"QuvClient_OpenServerEx$qqspct1iiius", Address(&ScriptedOpenServerEx)};
    const std::pair<const char*, void*> liveEx {"QuvClient_GetRealSerialAJPG_Ex$qqsipip23TRealCamReqFromServerEXppuc",
                                                Address(&ScriptedLiveEx)};
    EXPECT_TRUE(LoadedOver({openEx, liveEx})->HasExApi());
    EXPECT_FALSE(LoadedOver({openEx})->HasExApi());
    EXPECT_FALSE(LoadedOver({liveEx})->HasExApi());
}

TEST_F(QuvDllModuleTest, StatusFallsBackToTheFlagFormWithTheSharedBuffer)
{
    auto module = LoadedOver({{"QuvClient_GetCamsStatus$qqsip14TCamStatusDatapuc", Address(&ScriptedStatusWithFlags)}});
    TCamStatusData status[ClientCore::kStatusRecordsMax] = {};
    EXPECT_EQ(module->GetCamsStatus(1, status), 1);
    ASSERT_NE(calls.Flags, nullptr);
    // The module's GetCamsStatus has no parameter for the flags, so it passes a buffer of its own;
    // the second call has to give the same address.
    unsigned char* first = calls.Flags;
    EXPECT_EQ(module->GetCamsStatus(1, status), 1);
    EXPECT_EQ(calls.Flags, first);

    auto neither = LoadedOver({});
    EXPECT_EQ(neither->GetCamsStatus(1, status), 0);
    EXPECT_FALSE(client_fault::IsSet());
}

TEST_F(QuvDllModuleTest, FaultsInsideTheLibraryGiveZeroAndTheirText)
{
    auto module = LoadedOver({{"QuvClient_WD$qqspi", Address(&Throwing)},
                              {"QuvClient_GetProtocolEvent$qqsipc", Address(&ThrowingEvent)},
                              {"QuvClient_Arch_GetCurrent$qqsi", Address(&ThrowingPosition)}});
    int events = 7;
    EXPECT_EQ(module->WD(&events), 0);
    // 0xe06d7363 is the code under which the Visual C++ runtime raises a C++ exception. The text
    // stays readable while the flag is down again after WD; after GetProtocolEvent below, the flag
    // stays up for the caller to see.
    EXPECT_EQ(client_fault::Text(), "!SEHWD: Exception 0xe06d7363");
    EXPECT_FALSE(client_fault::IsSet());

    EXPECT_EQ(module->Arch_GetCurrent(0), 0.0);
    EXPECT_EQ(client_fault::Text(), "!SEHArch_GetCurrent: Exception 0xe06d7363");

    char text[ClientCore::kEventTextCapacity + 1] = {};
    EXPECT_EQ(module->GetProtocolEvent(1, text), 0);
    EXPECT_TRUE(client_fault::IsSet());
    EXPECT_EQ(client_fault::Text(), "!SEHGetProtocolEvent: Exception 0xe06d7363");

    // Data has no entry in this module, which is reported as an access violation. The call also
    // takes down the flag that GetProtocolEvent left up.
    EXPECT_EQ(module->Data(nullptr, "pw", 1), 0);
    EXPECT_EQ(client_fault::Text(), "!SEHData: Exception 0xc0000005");
    EXPECT_FALSE(client_fault::IsSet());
}

TEST_F(QuvDllModuleTest, EventAndIndexEntriesThatAreMissingGiveZero)
{
    auto module = LoadedOver({});
    client_fault::Record("!earlier", 1);
    char text[ClientCore::kEventTextCapacity + 1] = {};
    EXPECT_EQ(module->GetProtocolEvent(1, text), 0);
    EXPECT_FALSE(client_fault::IsSet());
    EXPECT_EQ(module->ReadIndexDia(1, 0, 0, 0.0, 0.0, nullptr, 0), 0);
    // A missing event or index entry records nothing, unlike the missing Data and CloseAll above,
    // so the earlier text is still there.
    EXPECT_EQ(client_fault::Text(), "!earlier: Exception 0x00000001");
}

TEST_F(QuvDllModuleTest, IndexReadFaultGivesZeroAndClearsTheFlag)
{
    auto faulty = LoadedOver({{"QuvClient_ReadIndexDia$qqsiiiddpusi", Address(&ThrowingIndex)}});
    EXPECT_EQ(faulty->ReadIndexDia(1, 0, 0, 0.0, 0.0, nullptr, 0), 0);
    EXPECT_FALSE(client_fault::IsSet());
    // The index read has its own prefix, !QUV_ instead of !SEH, and unlike GetProtocolEvent it
    // leaves no flag behind.
    EXPECT_EQ(client_fault::Text(), "!QUV_ReadIndexDia: Exception 0xe06d7363");

    auto good = LoadedOver({{"QuvClient_ReadIndexDia$qqsiiiddpusi", Address(&GoodIndex)}});
    client_fault::Record("!SEHGetProtocolEvent", client_fault::kLanguageExceptionCode);
    EXPECT_EQ(good->ReadIndexDia(1, 0, 0, 0.0, 0.0, nullptr, 0), 5);
}

TEST_F(QuvDllModuleTest, NameLongerThanItsBufferIsNotTaken)
{
    auto module = LoadedOver({{"QuvClient_ReadCamName$qqsiipvpi", Address(&LongName)}});
    char name[ClientCore::kCameraNameCapacity];
    int length = 0;
    EXPECT_EQ(module->ReadCamName(1, 0, name, &length), 1);
    // LongName claims a length of 200 and never writes the name. The module passes on the entry's
    // 1 but hands out length 0, so the caller has nothing to read from the unset buffer.
    EXPECT_EQ(length, 0);
}

TEST_F(QuvDllModuleTest, LoadsATestLibraryAtRunTime)
{
    QuvDllModule module(std::make_unique<ClientLibraryLoader>(std::vector<std::string> {"QuvDllFake"}));
    ASSERT_EQ(module.Load(), 0);
    EXPECT_TRUE(module.IsLoaded());
    EXPECT_FALSE(module.HasExApi());
    EXPECT_EQ(module.OpenServer("h", "1.2.3.4", 41, 0, 1), 42);
    TSocketState state = socket_state::kClosed;
    EXPECT_EQ(module.State(&state, 7), 7);
    EXPECT_EQ(state, socket_state::kConnected);
    EXPECT_EQ(module.WD(nullptr), 0);
    EXPECT_EQ(client_fault::Text(), "!SEHWD: Exception 0xe06d7363");
    EXPECT_EQ(module.Arch_Open(0), 0);
    // Loading again while loaded is accepted with 0, and a single Unload still releases the
    // library.
    EXPECT_EQ(module.Load(), 0);
    EXPECT_EQ(module.Unload(), 0);
    EXPECT_FALSE(module.IsLoaded());
    // After Unload the same call that gave 42 gives 0, so the module no longer reaches into the
    // released library.
    EXPECT_EQ(module.OpenServer("h", "1.2.3.4", 41, 0, 1), 0);
}

// Link type 2: the adapter over the process-wide built-in client.
class QuvDllModuleBuiltInTest : public testing::Test
{
protected:
    // The built-in client is one instance for the whole process, so destroying module_ does not
    // end its connections; TearDown closes them, or a later test would find them still open.
    void SetUp() override { builtin_client::Instance().SetConnectionTimeouts(ShortTimeouts()); }
    void TearDown() override { module_.CloseAll(); }

    QuvDllModule module_ {true};
};

TEST_F(QuvDllModuleBuiltInTest, TalksToAServerThroughTheBuiltInEntries)
{
    FakeVideoServer server;
    server.SetPassword(kPassword);
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(module_.Load(), 0);
    const int handle = module_.OpenServerEx(nullptr, "127.0.0.1", server.Port(), 0, 1, protocol::kServerManagerVersion);
    EXPECT_EQ(handle, 1);
    // A handle alone does not mean a connection, so the test waits for kConnected before the login
    // that Data performs.
    ASSERT_TRUE(WaitForState(builtin_client::Instance(), handle, socket_state::kConnected));
    TServerData description {};
    EXPECT_EQ(module_.Data(&description, kPassword, handle), FakeVideoServer::kLoginAccepted);
    EXPECT_EQ(description.CameraCount, FakeVideoServer::kDefaultCameraCount);
    TCamStatusData status[ClientCore::kStatusRecordsMax] = {};
    EXPECT_EQ(module_.GetCamsStatus(handle, status), client_result::kSuccess);
    EXPECT_EQ(module_.WD(nullptr), 0);
}

} // namespace
} // namespace client_test
