#pragma once

#include "catalogue/Payload.h"

// The product's folders outside the bundles: common files in the machine-wide
// application-support folder, and user presets in the Documents folder. A
// folder is listed only when a directory stands at its path.

class CommonOldPayload final : public Payload
{
public:
    CommonOldPayload() = default;
    Kind kind() const override { return Kind::commonFiles; }
    juce::String getName() const override;
    const char* getId() const override { return "common-old"; }
    void findFiles() override;
    void findPackages() override;
    bool isOld() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonOldPayload)
};

class CommonNewPayload final : public Payload
{
public:
    CommonNewPayload() = default;
    Kind kind() const override { return Kind::commonFiles; }
    juce::String getName() const override;
    const char* getId() const override { return "common"; }
    void findFiles() override;
    void findPackages() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonNewPayload)
};

class LocalOldPayload final : public Payload
{
public:
    LocalOldPayload() = default;
    Kind kind() const override { return Kind::presets; }
    juce::String getName() const override;
    const char* getId() const override { return "presets-old"; }
    void findFiles() override;
    void findPackages() override {}
    bool isOld() const override { return true; }

    /** Where the old presets live, whether or not the folder exists. Not to be
        asked while homeThatIsNotUtf8() names the home folder. */
    static juce::File location();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalOldPayload)
};

class LocalNewPayload final : public Payload
{
public:
    LocalNewPayload() = default;
    Kind kind() const override { return Kind::presets; }
    juce::String getName() const override;
    const char* getId() const override { return "presets"; }
    void findFiles() override;
    void findPackages() override {}

    /** Where the new presets live, whether or not the folder exists. Not to be
        asked while homeThatIsNotUtf8() names the home folder. */
    static juce::File location();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalNewPayload)
};
