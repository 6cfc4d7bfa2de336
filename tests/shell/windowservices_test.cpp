// The window services: a service never set raises with its name; the tests' fixture sets
// every one.
#include "fakehost.h"

#include "shell/windowservices.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {
// What the call raised, or "" when it returned.
template <typename Fn>
std::string raised(Fn &&fn)
{
    try {
        fn();
    } catch (const std::logic_error &e) {
        return e.what();
    }
    return {};
}
} // namespace

TEST(WindowServices, AServiceNeverSetRaisesWithItsName)
{
    TWindowServices services;
    EXPECT_EQ(raised([&] { services.output->synEdit(); }),
              "The window services have no output");
    EXPECT_EQ(raised([&] { (void)*services.boxes; }), "The window services have no boxes");
    EXPECT_EQ(raised([&] { QWidget *parent = services.mainWidget; (void)parent; }),
              "The window services have no mainWidget");
    EXPECT_EQ(raised([&] { services.requireAll(); }), "The window services have no documents");

    // Set and taken back again.
    FakeHost host;
    services = host.services();
    EXPECT_EQ(raised([&] { services.requireAll(); }), "");
    EXPECT_EQ(services.boxes.get(), &host);
    EXPECT_TRUE(services.mainWidget.is(&host.widget));
    services.navigators = nullptr;
    EXPECT_EQ(raised([&] { services.requireAll(); }), "The window services have no navigators");
}
