#include "console/cause.h"

#include <cstdio>

namespace {

bool (*host_writer)(const std::string &line) = nullptr;

} // namespace

void set_cause_writer(bool (*writer)(const std::string &line)) {
    host_writer = writer;
}

void report_cause(const std::string &path, const std::string &cause) {
    std::fflush(stdout);
    const std::string line = "dorvane: " + path + ": " + cause + "\n";
    if (host_writer && host_writer(line))
        return;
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
