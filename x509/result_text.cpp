#include "x509/result_text.h"

#include "x509/result_codes.h"

std::string_view result_text(std::int32_t code) {
    switch (code) {
    case 0:
        return "success";
    // The certificate writer and the generator jobs.
    case kWriteCannotCreate:
        return "the file cannot be created in its folder";
    case kWriteFailed:
        return "the file could not be written";
    case kWriteCannotReplace:
        return "the written file cannot replace the target";
    case kSignInputTooLong:
        return "the content is too long to be signed";
    case kSignSchemeUnknown:
        return "unknown signature scheme";
    case kValidityOutOfRange:
        return "the validity is negative or ends after the year 9999";
    case kNameNotUtf8:
        return "a subject text is not valid UTF-8";
    case kAltNameInvalid:
        return "an alternative name is empty or not plain ASCII";
    case kKeyModulusShort:
        return "the key generator kept delivering keys shorter than asked for";
    case kGenerateCancelled:
        return "stopped before the file was written";
    default:
        return "unknown error";
    }
}
