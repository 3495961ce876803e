// The session store's files for one test: session.json, the buffer folder and files of the user's
// beside them, with the commands' argument and reply forms.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "files/text_codec.hpp"
#include "support/temp_data_dir.hpp"
#include "workspace/session.hpp"
#include "workspace/session_restore.hpp"

namespace qv::test {

// The editor's decoder, handed to the session restore as the app hands it.
inline workspace::FileText decode_tab_file(std::string_view bytes) {
    files::DecodedText decoded = files::decode_text(bytes);
    return {std::move(decoded.text), std::move(decoded.encoding)};
}

class SessionTest : public TempDataDirTest {
protected:
    std::filesystem::path folder() const { return data_path() / "session"; }
    std::filesystem::path buffer(std::string_view id) const { return folder() / (std::string(id) + ".sql"); }
    // A file of the user's, outside the data directory.
    std::filesystem::path file(std::string_view name) const { return root_ / name; }
    void store(std::string_view session_json) const { put(data_path() / "session.json", session_json); }

    // The `session` argument of save_session as the command layer reads it.
    static Result<workspace::Session> argument(std::string_view json) {
        auto value = json::parse_value_text(json);
        if (!value) return fail(value.error());
        return json::parse_value<workspace::Session>(*value);
    }
    workspace::RestoredSession load() const {
        auto restored = workspace::load_session(dir(), decode_tab_file);
        EXPECT_TRUE(restored) << restored.error();
        return restored ? *restored : workspace::RestoredSession{};
    }
    static std::string reply(const workspace::RestoredSession& s) { return json::to_json(s, json::Layout::Compact); }
};

}  // namespace qv::test
