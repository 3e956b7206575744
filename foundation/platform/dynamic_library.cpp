/*
 * Opens shared libraries with dlopen and looks up their entries. One object owns at most one
 * handle, and LoadFile drops it before trying the new file, so take an address from Symbol as good
 * only until the next LoadFile, Unload or destruction.
 */
#include "foundation/platform/dynamic_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

DynamicLibrary::~DynamicLibrary()
{
    Unload();
}

std::string DynamicLibrary::FileNameFor(const std::string& name)
{
    return "lib" + name + ".so";
}

std::string DynamicLibrary::ProgramFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    const std::string exe(path, static_cast<size_t>(length));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool DynamicLibrary::Load(const std::string& name)
{
    const std::string fileName = FileNameFor(name);
    // A name with a slash would let the system search resolve a relative path.
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    // The bare file name has no slash, which makes dlopen search the system's places.
    return LoadFile(ProgramFolder() + "/" + fileName) || LoadFile(fileName);
}

bool DynamicLibrary::LoadFile(const std::string& path)
{
    Unload();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void DynamicLibrary::Unload()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* entryName) const
{
    return handle_ ? dlsym(handle_, entryName) : nullptr;
}

} // namespace platform
