// A SQLite file system for tests that wraps the default one and fails on demand: writes as on a
// full disk or a failing device, opens as in a read-only folder. Installed as the default, so
// the store under test goes through it without knowing.
#pragma once

#include <atomic>

namespace testing_support {

struct FaultVfs {
    // Installs (once) and makes it the default file system; Uninstall gives the default back.
    static void Install();
    static void Uninstall();

    // 0: no fault. Otherwise the SQLite code a write (and a sync, a truncation, a grown index)
    // returns, with `writeErrno` as the system error: SQLITE_FULL + ENOSPC for a full disk,
    // SQLITE_IOERR_WRITE + EIO for a failing device.
    static std::atomic<int> writeFault;
    static std::atomic<int> writeErrno;
    // 0: no fault. Otherwise the code every open returns (the main file and its log and index),
    // with `openErrno`: SQLITE_CANTOPEN + EROFS or EACCES for a folder that refuses writing.
    // Read-only opens are let through when `openFaultWritesOnly` is set.
    static std::atomic<int> openFault;
    static std::atomic<int> openErrno;
    static std::atomic<bool> openFaultWritesOnly;
    // 0: no fault. Otherwise the code a read returns (EIO).
    static std::atomic<int> readFault;
    // Calls refused so far.
    static std::atomic<int> refused;

    static void Clear();
};

// Sets the faults for one scope and clears them at its end.
struct ScopedFault {
    ScopedFault() { FaultVfs::Clear(); }
    ~ScopedFault() { FaultVfs::Clear(); }
};

}  // namespace testing_support
