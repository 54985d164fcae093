/*
 * Checks the three ways ServiceRegistry supplies a type: a given singleton, a lazy singleton built
 * on the first get, and a factory called on every get. Counted::built counts constructions so each
 * case can show how many instances were made. An unregistered type fails with an error naming it,
 * and registering a type twice is refused.
 */
#include "base/service_registry.h"

#include <gtest/gtest.h>

using namespace cuewise;

namespace {
struct Counted
{
    static inline int built = 0;
    Counted() { ++built; }
};
struct Unknown
{
};

class RegistryTest : public ::testing::Test
{
protected:
    ServiceRegistry registry;
    // built is a static shared by every test, so it is zeroed before each one.
    void SetUp() override { Counted::built = 0; }
};
} // namespace

TEST_F(RegistryTest, SingletonReturnsTheRegisteredInstance)
{
    auto instance = std::make_shared<Counted>();
    registry.registerSingleton<Counted>(instance);
    EXPECT_EQ(registry.get<Counted>(), instance);
    EXPECT_EQ(registry.get<Counted>(), instance);
    EXPECT_EQ(Counted::built, 1);
}

TEST_F(RegistryTest, LazySingletonIsBuiltOnFirstLookupOnly)
{
    registry.registerLazySingleton<Counted>([] { return std::make_shared<Counted>(); });
    EXPECT_EQ(Counted::built, 0);
    auto first = registry.get<Counted>();
    auto second = registry.get<Counted>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Counted::built, 1);
}

TEST_F(RegistryTest, FactoryBuildsAnInstancePerLookup)
{
    registry.registerFactory<Counted>([] { return std::make_shared<Counted>(); });
    EXPECT_NE(registry.get<Counted>(), registry.get<Counted>());
    EXPECT_EQ(Counted::built, 2);
}

TEST_F(RegistryTest, UnknownTypeAndDoubleRegistrationFail)
{
    EXPECT_THROW(registry.get<Unknown>(), UnregisteredServiceError);
    try {
        registry.get<Unknown>();
    } catch (const UnregisteredServiceError &e) {
        // The message must name the requested type, here Unknown.
        EXPECT_NE(std::string(e.what()).find("Unknown"), std::string::npos);
    }
    registry.registerFactory<Counted>([] { return std::make_shared<Counted>(); });
    // A second registration is refused even when it is of another kind than the first.
    EXPECT_THROW(registry.registerSingleton<Counted>(std::make_shared<Counted>()),
                 std::logic_error);
}

TEST_F(RegistryTest, LazySingletonWhoseConstructionThrowsIsRetried)
{
    int attempts = 0;
    registry.registerLazySingleton<Counted>([&attempts]() -> std::shared_ptr<Counted> {
        if (++attempts == 1)
            throw std::runtime_error("not yet");
        return std::make_shared<Counted>();
    });
    EXPECT_THROW(registry.get<Counted>(), std::runtime_error);
    // The failed first construction is not remembered: the next get calls the lambda again and
    // from then on returns that one instance.
    EXPECT_NE(registry.get<Counted>(), nullptr);
    EXPECT_EQ(registry.get<Counted>(), registry.get<Counted>());
}
