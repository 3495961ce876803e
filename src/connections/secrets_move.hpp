// connections/secrets_move.hpp — at start-up, passwords and sign-in tokens that connections.json holds in
// the clear (saved while no keyring could take them) move into the keyring when one can now; and what
// stays in the clear, and why, for the window to say.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::connections {

// Why secrets stay in the clear in connections.json.
enum class InClearBecause {
    NoKeyring,   // no keyring can take them now
    NotKept,     // the keyring did not keep them
    SharedId,    // later records of an id: the keyring holds one item per id and field
    NotWritten,  // connections.json could not be written
    NotRead,     // connections.json does not read, so what it holds is not known
};

struct InClear {
    InClearBecause because;
    std::string detail;     // why, as one clause ("the Secret Service has no default keyring")
    std::size_t count = 0;  // how many secrets; 0 when the file does not read
    bool operator==(const InClear&) const = default;
};

struct SecretsAtRest {
    std::size_t moved = 0;     // now held by the keyring, null in the file
    std::size_t in_file = 0;   // still in the clear in connections.json, every record's counted
    std::vector<InClear> why;  // one entry per reason; empty when none stays there (and the file read)
};

// Moves what the file holds in the clear into the keyring. The file is read under its lock; the keyring
// is given the secrets without it (a locked keyring may ask the person to unlock it); then, under the lock
// again, the file as it is by then lets go of a secret only where it still holds what the keyring was
// given and read back, so a change made meanwhile is kept. A secret the file does not let go of goes back
// out of the keyring. Writes nothing when nothing moved. Fails only when there is no data folder.
Result<SecretsAtRest> move_secrets_to_keyring(const store::DataDir& dir);

}  // namespace qv::connections
