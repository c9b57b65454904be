// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>

namespace named_case {

// Table rows carry a `name`; gtest shows that instead of the row's bytes. Test
// files bring this into the namespace of their rows with a using-declaration.
template <typename Row>
requires requires(const Row& row) {
  *static_cast<std::ostream*>(nullptr) << row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Names each instantiated test after its row, for INSTANTIATE_TEST_SUITE_P.
struct RowName {
  template <typename TestParamInfo>
  std::string operator()(const TestParamInfo& test) const {
    return std::string(test.param.name);
  }
};

}  // namespace named_case
