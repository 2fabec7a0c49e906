#pragma once

#include <gtest/gtest.h>
#include <string>

namespace vellomira::test {

// Names each case of a table-driven test after the `name` field of its row.
struct CaseName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return std::string(row.param.name);
    }
};

} // namespace vellomira::test
