#pragma once
// The record of a created share link: the content of share.json.
#include <optional>
#include <string>

namespace hvl {

struct ShareRecord {
    std::string id;                         // 22 characters of A-Z a-z 0-9 _ -
    std::string url;                        // the address of the shared page
    std::string delete_token;               // the secret that deletes the share; never shown or logged
    std::optional<std::string> expires_at;  // as the server wrote it; absent when it gave none
    std::string base;                       // the base address of the server that holds the share

    bool operator==(const ShareRecord&) const = default;
};

}  // namespace hvl
