#pragma once
// Result codes of the generator's input rules (generate_inputs.h): why an
// input was refused before any key was drawn. The field it concerns comes
// with the code (generate_field).

#include <cstdint>

#include "base/result_text.h"

// A required input (the common name, a file path, an alternative name) is empty.
inline constexpr std::int32_t kInputEmpty = -1401;
// A text is not UTF-8, or holds a control character.
inline constexpr std::int32_t kInputNotText = -1402;
// A text has more characters than its upper bound (max_characters()).
inline constexpr std::int32_t kInputTooLong = -1403;
// The country is not two letters.
inline constexpr std::int32_t kCountryNotTwoLetters = -1404;
// More alternative names than kMaxAltNames.
inline constexpr std::int32_t kTooManyAltNames = -1405;
// A file path names a folder.
inline constexpr std::int32_t kPathIsFolder = -1406;
// A file path names something other than a regular file (a device, a pipe).
inline constexpr std::int32_t kPathNotRegularFile = -1407;
// The folder of a file path does not exist.
inline constexpr std::int32_t kPathFolderMissing = -1408;
// A part of the folder of a file path is not a folder.
inline constexpr std::int32_t kPathFolderNotFolder = -1409;
// The folder of a file path cannot be written to.
inline constexpr std::int32_t kPathFolderNotWritable = -1410;

// The text of each code above.
inline constexpr ResultText kJobsResultTexts[] = {
    {kInputEmpty, "a required input is empty"},
    {kInputNotText, "a text is not UTF-8 or holds a control character"},
    {kInputTooLong, "a text is longer than its upper bound"},
    {kCountryNotTwoLetters, "the country is not a two-letter code"},
    {kTooManyAltNames, "more alternative names than a certificate takes"},
    {kPathIsFolder, "the file path names a folder"},
    {kPathNotRegularFile, "the file path names something other than a regular file"},
    {kPathFolderMissing, "the folder of the file does not exist"},
    {kPathFolderNotFolder, "a part of the file's folder is not a folder"},
    {kPathFolderNotWritable, "the folder of the file cannot be written to"},
};
