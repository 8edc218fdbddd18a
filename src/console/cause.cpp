#include "console/cause.h"

#include <cstdio>

void report_cause(const std::string &path, const std::string &cause) {
    std::fflush(stdout);
    const std::string line = "dorvane: " + path + ": " + cause + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string cause_text(const std::error_code &error) {
    if (!error)
        return "failed, with no cause given";
    std::string text = error.message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}
