/*
 * Turns a path and a cause into one line, 'dorvane: <path>: <cause>', and sends it to standard
 * error, or to a host writer when one is set. report_failure joins the pieces: it turns an
 * error_code into text with cause_text, writes the cause line, then prints the status message on
 * standard output through report_status. host_writer is the one piece of state, shared by the
 * whole process.
 */
#include "console/cause.h"

#include <cstdio>

namespace {

// Set by set_cause_writer. When it is null or returns false, report_cause writes the bytes itself.
bool (*host_writer)(const std::string &line) = nullptr;

} // namespace

void set_cause_writer(bool (*writer)(const std::string &line)) {
    host_writer = writer;
}

std::string escape_controls(const std::string &text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Printable ASCII and every byte from 0x80 up pass unchanged, so UTF-8 names stay as they
        // are.
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            const char *digits = "0123456789ABCDEF";
            escaped += "\\x";
            // High nibble first: byte 0x1B becomes "\x1B".
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0xF];
        }
    }
    return escaped;
}

void report_cause(const std::string &path, const std::string &cause) {
    std::fflush(stdout);
    const std::string line =
        "dorvane: " + escape_controls(path) + ": " + escape_controls(cause) + "\n";
    if (host_writer && host_writer(line))
        return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string cause_text(const std::error_code &error) {
    if (!error)
        return "failed, with no cause given";
    std::string text = error.message();
    // Trailing CR, LF and spaces are cut, so a message that ends in CR LF still gives one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

StatusCode report_failure(const std::string &path, const std::error_code &error,
                          StatusCode status) {
    return report_failure(path, cause_text(error), status);
}

StatusCode report_failure(const std::string &path, const std::string &cause, StatusCode status) {
    report_cause(path, cause);
    return report_status(status);
}
