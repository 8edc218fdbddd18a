/*
 * Builds and checks what a run prints on standard error: cause lines of the form 'dorvane: <path>:
 * <cause>', counted against the prompts and failure messages on the console, filtered by prefix,
 * or built exactly for a prompt. Each reader walks its text line by line through an istringstream,
 * so a last line without a line end still counts, and each kept line gets "\n" added back.
 */
#include "support/causes.h"

#include <sstream>
#include <system_error>

namespace {

std::size_t count_of(const std::string &text, const std::string &what) {
    std::size_t count = 0;
    // The search resumes one character after each match, so matches may overlap: "aa" is counted
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

std::string lines_starting(const std::string &text, const std::string &prefix) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            kept += line + "\n";
    return kept;
}

std::string causes_misfit(const std::string &out, const std::string &err) {
    std::istringstream lines(err);
    std::size_t causes = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("fault: ", 0) == 0)
            continue;
        // The search starts at 9, the length of "dorvane: ", so the separator is looked for after
        // the prefix; path_end + 2 reaching the line's size means the cause after it is empty.
        const std::size_t path_end = line.find(": ", 9);
        if (line.rfind("dorvane: ", 0) != 0 || path_end == std::string::npos ||
            path_end + 2 >= line.size())
            return "not a cause line: '" + line + "'";
        ++causes;
    }
    // Each disk prompt and each failure message must have exactly one cause line.
    std::size_t wanted = count_of(out, "Insert disk to ");
    for (const char *failure :
         {"Bad parameters !", "Cannot create file !", "No enough memory !", "File does not exist !",
          "File is too small !", "Loading error !", "Saving error !"})
        wanted += count_of(out, failure);
    // Each "Program aborted !" may add one more cause line, so the allowed count is a range from
    // wanted to most.
    const std::size_t most = wanted + count_of(out, "Program aborted !");
    if (causes < wanted || causes > most)
        return std::to_string(causes) + " cause lines, for " + std::to_string(wanted) +
               " prompts and failures:\n" + err;
    return "";
}

std::string system_message(int error) {
    // Uses the generic category, so the text is the portable errno message.
    return std::error_code(error, std::generic_category()).message();
}

std::string prompt_cause(const std::string &path, const std::string &cause, bool may_skip) {
    return "dorvane: " + path + ": " + cause + "; Enter looks again, q gives up" +
           (may_skip ? ", s goes on without it (the recovery volume rebuilds it)" : "") + "\n";
}

std::string failure_causes(const std::string &err) {
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("dorvane: ", 0) == 0 &&
            line.find("; Enter looks again, q gives up") == std::string::npos)
            kept += line + "\n";
    return kept;
}
