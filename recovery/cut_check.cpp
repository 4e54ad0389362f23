#include "cut_check.h"

#include "byte_source.h"
#include "media_box.h"
#include "recovery.h"

namespace dashview::recovery {

bool IsCutRecording(const FileOps &ops, const std::string &path) {
    try {
        ByteSource source(ops, path);
        FindMediaData(source);
        return true;
    } catch (const RecoveryError &e) {
        // Cut before its media data began: cut all the same.
        return e.kind == RecoveryError::Kind::NothingToRecover;
    }
}

} // namespace dashview::recovery
