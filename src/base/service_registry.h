#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace cuewise {

// Thrown when a type is looked up that has no entry.
class UnregisteredServiceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One process-wide table of services keyed by type. Entries are singletons (an instance made up
// front), lazy singletons (built on first lookup) or factories (a new instance per lookup).
// Entries are never replaced: registering a type twice is an error.
class ServiceRegistry
{
public:
    enum class Kind { singleton, lazySingleton, factory };

    static ServiceRegistry &instance();

    template<class T>
    void registerSingleton(std::shared_ptr<T> service)
    {
        add(typeid(T), Entry{Kind::singleton, std::move(service), {}});
    }

    template<class T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> make)
    {
        add(typeid(T), Entry{Kind::lazySingleton, nullptr, [make] {
                                 return make();
                             }});
    }

    template<class T>
    void registerFactory(std::function<std::shared_ptr<T>()> make)
    {
        add(typeid(T), Entry{Kind::factory, nullptr, [make] {
                                 return make();
                             }});
    }

    template<class T>
    std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(lookup(typeid(T)));
    }

    template<class T>
    bool isRegistered() const
    {
        return entries_.count(typeid(T)) != 0;
    }

    // Empties the table. Only for tests, which build a fresh registry per case.
    void reset() { entries_.clear(); }

    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;

private:
    struct Entry
    {
        Kind kind;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> make;
    };

    void add(std::type_index type, Entry entry);
    std::shared_ptr<void> lookup(std::type_index type);

    std::unordered_map<std::type_index, Entry> entries_;
};

// The process-wide registry.
inline ServiceRegistry &locator()
{
    return ServiceRegistry::instance();
}

} // namespace cuewise
