// A console that keeps what the line handlers print, for comparison in tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/console.h"

namespace mchpack::testing {

class RecordingConsole : public report::Console {
public:
    void printLine(std::string_view line) override { out.emplace_back(line); }
    void printErrorLine(std::string_view line) override { err.emplace_back(line); }

    std::vector<std::string> out;
    std::vector<std::string> err;
};

}  // namespace mchpack::testing
