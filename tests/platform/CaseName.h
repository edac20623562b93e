#pragma once

#include <gtest/gtest.h>

#include <string>

namespace PlatformTest
{
/** Names each parameterised test after its row of the table. */
struct CaseName
{
    template <typename Row>
    std::string operator() (const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};
} // namespace PlatformTest
