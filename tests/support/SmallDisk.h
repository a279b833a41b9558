#pragma once

// A folder on a small file system of its own (a 64 KiB tmpfs) that a test can fill up or make
// read-only, so that the program's real writes fail as they do on a full or read-only disk.
// Where this process may not mount, a full disk is played by a file-size limit of 0 bytes (every
// write into a regular file then fails with EFBIG) and read-only is not available.

#include <filesystem>
#include <string>

namespace brenvik::test {

class SmallDisk {
public:
    // Mounts the file system at `folder` (made when missing). The folder is empty afterwards.
    explicit SmallDisk(std::filesystem::path folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why the disk cannot be filled here; empty when it can.
    const std::string& unavailable() const { return unavailable_; }
    bool canBeReadOnly() const { return mounted_; }
    // Takes every free byte; free() gives them back.
    void fill();
    void free();
    // Makes the folder read-only (after fill or not); writable() undoes it.
    void readOnly();
    void writable();

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    bool limited_ = false;
    bool readOnly_ = false;
    std::string unavailable_;
};

} // namespace brenvik::test
