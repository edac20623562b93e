#pragma once

#include "catalogue/Payload.h"

// The plug-in bundles. The old and the new class of one format look at the same
// bundle; the receipt's maker name tells the layouts apart. A bundle path is
// listed whatever kind of object stands there.

class AaxOldPayload final : public Payload
{
public:
    AaxOldPayload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "aax-old"; }
    void findFiles() override;
    void findPackages() override;
    bool isOld() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AaxOldPayload)
};

class AuOldPayload final : public Payload
{
public:
    AuOldPayload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "au-old"; }
    void findFiles() override;
    void findPackages() override;
    bool isOld() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuOldPayload)
};

class Vst2OldPayload final : public Payload
{
public:
    Vst2OldPayload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "vst2-old"; }
    void findFiles() override;
    void findPackages() override;
    bool isOld() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2OldPayload)
};

class AaxNewPayload final : public Payload
{
public:
    AaxNewPayload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "aax"; }
    void findFiles() override;
    void findPackages() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AaxNewPayload)
};

class AuNewPayload final : public Payload
{
public:
    AuNewPayload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "au"; }
    void findFiles() override;
    void findPackages() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuNewPayload)
};

class Vst2NewPayload final : public Payload
{
public:
    Vst2NewPayload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "vst2"; }
    void findFiles() override;
    void findPackages() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2NewPayload)
};

class Vst3Payload final : public Payload
{
public:
    Vst3Payload() = default;
    Kind kind() const override { return Kind::bundle; }
    juce::String getName() const override;
    const char* getId() const override { return "vst3"; }
    void findFiles() override;
    void findPackages() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Payload)
};
