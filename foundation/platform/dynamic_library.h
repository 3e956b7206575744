#pragma once

#include <string>

namespace platform {

// A shared library loaded at run time. Load looks for "lib<Name>.so" in the
// program's folder first, then lets the system search its usual places.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool Load(const std::string& name);
    // Loads exactly the file at path, without any search.
    bool LoadFile(const std::string& path);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }

    // The address of an exported entry, or nullptr.
    void* Symbol(const char* entryName) const;

    // "Name" -> "libName.so".
    static std::string FileNameFor(const std::string& name);
    // The folder of the running program, without a trailing slash.
    static std::string ProgramFolder();

private:
    void* handle_ = nullptr;
};

} // namespace platform
