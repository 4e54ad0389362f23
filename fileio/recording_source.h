// The recordings of one source, card or PC folder: the file operations through
// which everything that opens a recording reads it (the engine, telemetry,
// recovery, copies). The catalogue owns the source of what it lists and hands
// it on; whoever opens a recording keeps a reference for as long as it reads.
//
// Card paths. A path is a card path when it begins with the card source text
// (device or image path + "/Brix") followed by "/"; the rest ("/FOLDER/NAME")
// goes to the card library. A prefix test rather than a search for "Brix"
// anywhere, so that a PC folder that happens to be called Brix is still read
// from the PC. Every other path is a PC file.
//
// Handles. Card handles are small counters and OS descriptors are small
// numbers, so the two kinds would collide in one list. Every handle a source
// hands out is its own number (from kFirstBridgeHandle up), mapped to the kind
// and the underlying handle; a raw card fd or OS fd is never returned and is
// refused when passed in.
#pragma once

#include "bridge_backend.h"
#include "file_ops.h"

#include <jekt.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dashview {

inline constexpr int kFirstBridgeHandle = 0x100000;

struct BridgeState;

class RecordingSource final : public FileOps {
public:
    // A PC folder: every path is a PC file.
    RecordingSource();
    // A card: the open device (closed when the last reference to it goes; pass
    // a non-owning pointer to keep it) and the source text whose prefix marks
    // card paths. A null device or an empty text makes every card path fail.
    RecordingSource(std::shared_ptr<stDEV_DESC> dev, std::string cardSource,
                    const BridgeBackend &backend = default_bridge_backend());
    ~RecordingSource() override;
    RecordingSource(const RecordingSource &) = delete;
    RecordingSource &operator=(const RecordingSource &) = delete;

    int open(const char *path, int flags, int mode) const override;
    int read(int handle, void *buffer, unsigned size) const override;
    int write(int handle, const void *buffer, unsigned size) const override;
    int64_t seek(int handle, int64_t offset, int whence) const override;
    int fstat(int handle, struct stat *status) const override;
    int close(int handle) const override;

    // The one answer to "is this a card path": the path as the library takes
    // it ("/FOLDER/NAME", backslashes made slashes), or nothing for a PC file.
    std::optional<std::string> CardPathOf(std::string_view path) const;
    // The card device, or null; for listing its folders.
    stDEV_DESC *Device() const;
    // Lets the device go (a format or a pulled card needs it closed): card
    // files fail from now on; a call already under way finishes first.
    void CloseDevice();
    // Handles open through this source (for tests and diagnostics).
    int OpenCount() const;

private:
    std::string cardSource_;
    std::unique_ptr<BridgeState> state_;
};

// The device and the card path of a path given on a command line as
// IMAGE_OR_DEVICE/Brix/FOLDER/NAME, or nothing for a PC path. A PC folder that
// happens to be called Brix is not a card: the part before it must be a file
// or a block device.
struct CardLocation {
    std::string device;
    std::string cardPath;
};
std::optional<CardLocation> FindCardLocation(const std::string &path);

} // namespace dashview
