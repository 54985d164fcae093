/*
 * Implements the type-keyed registry. add stores at most one entry per type, and lookup returns a
 * result according to the entry's kind: the stored instance, a lazy singleton built on first use,
 * or a new factory product on every call. Type names in error messages are demangled through the
 * C++ ABI, falling back to the raw name.
 */
#include "base/service_registry.h"

#include <cxxabi.h>

namespace cuewise {

namespace {
std::string typeName(std::type_index type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free releases it.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // A nonzero status or a null result falls back to the implementation's raw type name.
    return status == 0 && demangled ? demangled.get() : type.name();
}
} // namespace

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::add(std::type_index type, Entry entry)
{
    // A duplicate registration throws and leaves the existing entry untouched.
    if (entries_.count(type))
        throw std::logic_error("Type " + typeName(type) + " is already registered");
    entries_.emplace(type, std::move(entry));
}

std::shared_ptr<void> ServiceRegistry::lookup(std::type_index type)
{
    auto it = entries_.find(type);
    if (it == entries_.end())
        throw UnregisteredServiceError("Object/factory with type " + typeName(type) +
                                       " is not registered inside the service registry");
    Entry &entry = it->second;
    switch (entry.kind) {
    case Kind::singleton:
        return entry.instance;
    case Kind::lazySingleton:
        // A throwing constructor leaves the entry unbuilt, so the next lookup tries again.
        if (!entry.instance)
            entry.instance = entry.make();
        return entry.instance;
    case Kind::factory:
        return entry.make();
    }
    // Reached only if kind holds a value outside the enumeration.
    return nullptr;
}

} // namespace cuewise
