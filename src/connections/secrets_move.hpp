// connections/secrets_move.hpp — at start-up, passwords and sign-in tokens that connections.json holds in
// the clear (saved while no keyring could take them) move into the keyring when one can now; and what
// stays in the clear, and why, for the window to say.
#pragma once
#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::connections {

struct SecretsAtRest {
    std::size_t moved = 0;    // now held by the keyring, null in the file
    std::size_t in_file = 0;  // still in the clear in connections.json
    std::string why;          // why those stay there, as one clause; empty when none does
};

// Moves what the file holds in the clear through the book's save, which writes each secret to the
// keyring and reads it back before the file lets go of it; a secret the keyring did not keep stays in
// the file, and a file that could not be written leaves the keyring as it was. Saves nothing when no
// secret is in the clear or no keyring can take one. Fails only when the file does not read or write.
Result<SecretsAtRest> move_secrets_to_keyring(const store::DataDir& dir);

}  // namespace qv::connections
