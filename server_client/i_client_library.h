#pragma once

// The maker's client library as the library adapter sees it: something to
// load and to look entries up in. Tests put a resolver of their own here.
class IClientLibrary
{
public:
    virtual ~IClientLibrary() = default;

    // True when a library is loaded afterwards (also when it already was).
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    virtual bool IsLoaded() const = 0;
    // The address of an exported symbol, or nullptr.
    virtual void* Symbol(const char* name) const = 0;
};
