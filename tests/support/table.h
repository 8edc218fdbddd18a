// Table tests: each row of a table runs as a test of its own, named after the
// row, so that a failure names its row and --gtest_filter picks rows by name
// ('*/ReportsTheFailure*/PartThreeCannotBeCreated').
//
//   class Suite : public ::testing::TestWithParam<Row> {};
//   TEST_P(Suite, Behaviour) { const Row &row = GetParam(); ... }
//   TABLE_ROWS(Suite, rows());
//
// A row is named by its `name` member, or by a row_name(row) of its own type.
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>

template <typename Row> std::string row_name(const Row &row) {
    return row.name;
}

// A row with a `name` prints as that name wherever a test shows its
// parameter (a ctest listing, a failure), not as the bytes of its object. A
// row type with a PrintTo of its own keeps it. GoogleTest finds the operator
// in the row's own namespace, and rows stand in their file's unnamed
// namespace (one for all of a file): it is declared there.
namespace {
template <typename Row, typename = decltype(std::declval<const Row &>().name)>
std::ostream &operator<<(std::ostream &os, const Row &row) {
    return os << row_name(row);
}
} // namespace

struct NameOfRow {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const {
        return row_name(info.param);
    }
};

#define TABLE_ROWS(suite, rows)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Rows, suite, ::testing::ValuesIn(rows), NameOfRow())
