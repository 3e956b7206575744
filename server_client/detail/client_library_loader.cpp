/*
 * Tries a list of library names in order and keeps the first that loads, then answers symbol
 * lookups from it. Unload drops the library at once, whereas destroying the loader moves it to a
 * process-wide list guarded by its own mutex.
 */
#include "server_client/detail/client_library_loader.h"

#include <mutex>

namespace {

constexpr char kBaseName[] = "QuvDll";
constexpr int kHighestNumber = 9;

// Libraries of loaders that went away; unloaded when the process ends.
struct KeptLibraries
{
    std::mutex Mutex; // guards Libraries; a leaf lock
    std::vector<std::unique_ptr<platform::DynamicLibrary>> Libraries;
};

KeptLibraries& Kept()
{
    // Built on first use, so it is ready for a loader destroyed at any point before the process
    // ends.
    static KeptLibraries kept;
    return kept;
}

} // namespace

std::vector<std::string> ClientLibraryLoader::DefaultNames()
{
    std::vector<std::string> names;
    // Counts down so that the highest number wins when several libraries are present.
    for (int number = kHighestNumber; number >= 1; --number)
        names.push_back(kBaseName + std::to_string(number));
    names.push_back(kBaseName);
    return names;
}

ClientLibraryLoader::ClientLibraryLoader(std::vector<std::string> names) : names_(std::move(names))
{
}

ClientLibraryLoader::~ClientLibraryLoader()
{
    if (!IsLoaded())
        return;
    KeptLibraries& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Mutex);
    kept.Libraries.push_back(std::move(library_));
}

bool ClientLibraryLoader::Load()
{
    if (IsLoaded())
        return true;
    for (const std::string& name : names_) {
        // Each name gets a fresh object, and library_ changes only on success.
        auto library = std::make_unique<platform::DynamicLibrary>();
        if (library->Load(name)) {
            library_ = std::move(library);
            return true;
        }
    }
    return false;
}

void ClientLibraryLoader::Unload()
{
    library_.reset();
}

bool ClientLibraryLoader::IsLoaded() const
{
    return library_ && library_->IsLoaded();
}

void* ClientLibraryLoader::Symbol(const char* name) const
{
    return IsLoaded() ? library_->Symbol(name) : nullptr;
}
