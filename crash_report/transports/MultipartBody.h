// multipart/form-data bodies for the tracker connection and for the report upload, built whole
// in memory. Names and file names are cleaned of quotes and line breaks so that no part header
// can be broken open by a decorated file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

struct FormField {
    std::string name, value;
};

struct FormFile {
    std::string fieldName;
    std::string fileName;               // without folder
    std::optional<std::string> content; // nullopt: the file does not exist
};

// Fields, then files (a missing file gives a part with an empty file name and no content), then
// the closing boundary.
std::string ConnectionMultipartBody(std::string_view boundary, const std::vector<FormField>& fields,
                                    const std::vector<FormFile>& files);

// Fields, then one "sl_upload_file_<i>" part per existing file, i its index in the list (missing
// files leave a gap), then the closing boundary.
std::string UploadMultipartBody(std::string_view boundary, const std::vector<FormField>& fields,
                                const std::vector<FormFile>& files);

// name=URLEncode(value) joined by "&" (names are sent as they are).
std::string UrlEncodedBody(const std::vector<FormField>& fields);
// The fields appended to a query: "?" before the first when the query is empty, else "&".
std::string QueryWithFields(std::string_view query, const std::vector<FormField>& fields);

} // namespace scryer
