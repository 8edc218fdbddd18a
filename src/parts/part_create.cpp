/*
 * Creates a part with one exclusive create, and only when that name is taken does it open the file
 * already there. may_write_over then judges that file before it is emptied and handed back.
 */
#include "parts/part_create.h"

Stream create_part(Medium &medium, const std::string &path, const PartRules &rules,
                   std::error_code *why, bool *replaced) {
    // Most parts are new, and a new file is none of what is refused below: one
    // exclusive create answers every question.
    std::error_code cause;
    Stream part = open_to_write(medium, path, OpenMode::create_new, &cause);
    if (part || !is_name_taken(cause)) {
        if (why)
            *why = cause;
        return part;
    }
    // The file is judged after this open, so the facts judged are those of the very file that will
    // be written. From here until the verdict is yes, a refusal reports not_written_over.
    part = open_to_write(medium, path, OpenMode::write_existing, &cause);
    if (why)
        *why = part ? make_error_code(FileError::not_written_over) : cause;
    if (!part)
        return nullptr;
    const WriteOver verdict = may_write_over(medium.host, path, file_facts(part), rules);
    if (verdict == WriteOver::another_set && why)
        *why = std::make_error_code(std::errc::file_exists);
    if (verdict != WriteOver::yes)
        return nullptr;
    // An empty file needs no emptying.
    if (file_length(part) > 0) {
        if (const std::error_code emptied = part->empty()) {
            if (why)
                *why = emptied;
            return nullptr;
        }
    }
    if (replaced)
        *replaced = true;
    return part;
}
