#include "app/UninstallerApplication.h"

#include <gtest/gtest.h>

namespace
{
/** The application object as START_JUCE_APPLICATION makes it, without its window. */
class ApplicationObject : public ::testing::Test
{
protected:
    ApplicationObject()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
        { return new UninstallerApplication(); };
        application.reset (juce::JUCEApplicationBase::createInstance());
    }

    ~ApplicationObject() override
    {
        application.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    std::unique_ptr<juce::JUCEApplicationBase> application;
};

TEST_F (ApplicationObject, ReportsTheReleasedVersion)
{
    ASSERT_EQ (juce::JUCEApplication::getInstance(), application.get());
    EXPECT_EQ (juce::JUCEApplication::getInstance()->getApplicationVersion(), "1.0.0");
}
} // namespace
