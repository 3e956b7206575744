#pragma once

#include "foundation/platform/dynamic_library.h"
#include "server_client/i_client_library.h"

#include <memory>
#include <string>
#include <vector>

// Loads the first client library that loads of a list of names, each looked
// for as the platform names libraries ("libQuvDll9.so"), in the program's
// folder first. A loader that goes away leaves its library loaded until the
// process ends: threads the library started may still run in it.
class ClientLibraryLoader : public IClientLibrary
{
public:
    // "QuvDll9" down to "QuvDll1", then "QuvDll".
    static std::vector<std::string> DefaultNames();

    explicit ClientLibraryLoader(std::vector<std::string> names = DefaultNames());
    ~ClientLibraryLoader() override;

    bool Load() override;
    void Unload() override;
    bool IsLoaded() const override;
    void* Symbol(const char* name) const override;

private:
    std::vector<std::string> names_;
    std::unique_ptr<platform::DynamicLibrary> library_;
};
