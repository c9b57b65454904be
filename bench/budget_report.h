// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// Header-only, shared by the benchmarks: one line per figure, in one format for
// them all, giving the figure, what it is measured against, their ratio and the
// budget, and whether the figure keeps to it:
//
//   what   figure unit  vs  reference unit  (against)  ratio r  budget b  verdict
//
// A budget given as a plain limit ("under 150 ms") is printed with the limit as
// the reference and the ratio to it.
class BudgetReport {
 public:
  // Within when figure / reference <= budgetRatio.
  void ratio(const std::string& what, double figure, const std::string& against, double reference,
             const std::string& unit, double budgetRatio) {
    const double r = figure / reference;
    print(what, figure, against, reference, unit, "<= " + fixed(budgetRatio), r <= budgetRatio);
  }

  // Within when the figure is under the limit.
  void under(const std::string& what, double figure, double limit, const std::string& unit) {
    print(what, figure, "limit", limit, unit, "< 1.00", figure < limit);
  }

  // Within when the count is zero; the reference is how many were looked at.
  void none(const std::string& what, double count, const std::string& against, double total,
            const std::string& unit) {
    print(what, count, against, total, unit, "figure 0", count == 0);
  }

  // A figure without a budget, for information.
  void info(const std::string& what, double figure, const std::string& against, double reference,
            const std::string& unit) {
    print(what, figure, against, reference, unit, "none", true, "info");
  }

  bool within() const { return within_; }

  // Prints the verdict over all lines; the process's exit status.
  int finish() const {
    std::printf("%s\n", within_ ? "all figures within budget" : "OVER BUDGET");
    std::fflush(stdout);
    return within_ ? 0 : 1;
  }

 private:
  static std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
  }

  void print(const std::string& what, double figure, const std::string& against, double reference,
             const std::string& unit, const std::string& budget, bool within,
             const char* verdict = nullptr) {
    within_ = within_ && within;
    const double r = reference != 0 ? figure / reference : std::nan("");
    std::printf("  %-42s %10.1f %-3s vs %10.1f %-3s %-26s ratio %6.2f  budget %-8s %s\n",
                what.c_str(), figure, unit.c_str(), reference, unit.c_str(),
                ("(" + against + ")").c_str(), r, budget.c_str(),
                verdict != nullptr ? verdict
                : within           ? "ok"
                                   : "OVER BUDGET");
    std::fflush(stdout);
  }

  bool within_ = true;
};
