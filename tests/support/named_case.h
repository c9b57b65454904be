#pragma once

#include <ostream>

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

}  // namespace named_case
