/*
 * Wraps SQLite's default file system so that its calls can be made to fail with a chosen code and
 * errno. Install registers a changed copy of the default; Open then puts a File in front of each
 * real handle and gives it the method table below. Calls that can fail on demand first look at the
 * shared fault fields, and the others go straight to the real handle. A refusal leaves its errno
 * for GetLastError to hand back. Connections must be opened after Install to be affected, but
 * faults may change while they are open.
 */
#include "fault_vfs.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

namespace testing_support {

std::atomic<int> FaultVfs::writeFault{0};
std::atomic<int> FaultVfs::writeErrno{0};
std::atomic<int> FaultVfs::openFault{0};
std::atomic<int> FaultVfs::openErrno{0};
std::atomic<bool> FaultVfs::openFaultWritesOnly{false};
std::atomic<int> FaultVfs::readFault{0};
std::atomic<int> FaultVfs::refused{0};

namespace {

// Null until the first Install, which also uses it to tell whether the wrapper is already built.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
// Kept per thread, like errno itself, so a refusal is explained to the thread that met it; 0 means
// there is none to report.
thread_local int g_lastErrno = 0;

// SQLite allocates this and knows it only as a sqlite3_file, so base must stay the first member
// for the cast in Real to work.
struct File {
    sqlite3_file base;
    sqlite3_file* real;  // allocated after this struct, szOsFile of the real file system
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int Refuse(int code, int err) {
    g_lastErrno = err;
    errno = err;
    FaultVfs::refused++;
    return code;
}

// Returns SQLITE_OK, which is 0, when no fault is set, so callers can test the result and fall
// through to the real call.
int WriteFaulted() {
    int code = FaultVfs::writeFault.load();
    return code ? Refuse(code, FaultVfs::writeErrno.load()) : SQLITE_OK;
}

int Close(sqlite3_file* f) {
    sqlite3_file* r = Real(f);
    // A real handle without methods was never opened, so there is nothing to close. The memory
    // belongs to SQLite and is not freed here.
    int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    if (int code = FaultVfs::readFault.load()) return Refuse(code, EIO);
    return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    if (int rc = WriteFaulted()) return rc;
    return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    // A full disk is passed on as it is; any other write fault becomes the I/O error for
    // truncation.
    if (int rc = WriteFaulted()) return rc == SQLITE_FULL ? rc : SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    // The other way round from Truncate: a full disk turns into a failed sync, while other codes
    // pass unchanged.
    if (int rc = WriteFaulted()) return rc == SQLITE_FULL ? SQLITE_IOERR_FSYNC : rc;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
// Locks are not subject to faults, so they stay real and other processes still see them.
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    // Only a call that may grow the shared index counts as a write; mapping what already exists
    // goes through during a write fault.
    if (extend)
        if (int rc = WriteFaulted()) return rc == SQLITE_FULL ? SQLITE_IOERR_SHMSIZE : rc;
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), off, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

// The order must match sqlite3_io_methods. Version 3 announces the shared-memory and fetch
// methods, which are forwarded without a check, so the real handles must offer them too.
const sqlite3_io_methods g_methods = {
    3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
    SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    // SQLite calls Close after a failed open only if methods are set, so a refused open must leave
    // this null.
    file->base.pMethods = nullptr;
    // The real handle starts right behind this struct, in the extra room that Install asks for
    // through szOsFile.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<std::size_t>(g_real->szOsFile));
    if (int code = FaultVfs::openFault.load()) {
        bool writing = (flags & SQLITE_OPEN_READWRITE) != 0;
        if (writing || !FaultVfs::openFaultWritesOnly.load()) return Refuse(code, FaultVfs::openErrno.load());
    }
    int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // Goes by the real handle's methods and not by rc: if a failed open still set them, SQLite has
    // to call Close so that it reaches the real handle.
    if (file->real->pMethods) file->base.pMethods = &g_methods;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    if (int rc = WriteFaulted()) return rc == SQLITE_FULL ? SQLITE_IOERR_DELETE : rc;
    return g_real->xDelete(g_real, name, syncDir);
}
// This and the calls below pass g_real instead of the wrapper they were called with, since the
// real functions may rely on fields of their own file system.
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) {
    // The remembered errno is handed out once and then cleared, so a later question gets the real
    // file system's answer.
    if (g_lastErrno) {
        int e = g_lastErrno;
        g_lastErrno = 0;
        if (n > 0 && out) std::strncpy(out, std::strerror(e), static_cast<std::size_t>(n - 1));
        return e;
    }
    return g_real->xGetLastError(g_real, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void FaultVfs::Install() {
    // Built only once: after the first Install the default is this wrapper, and wrapping it again
    // would make it forward to itself.
    if (!g_real) {
        sqlite3_initialize();
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = *g_real;
        // Version 2 ends with xCurrentTimeInt64, so SQLite ignores the later members that the copy
        // took over from the real one.
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
        g_vfs.pNext = nullptr;
        g_vfs.zName = "snowbound-faults";
        g_vfs.pAppData = nullptr;
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    }
    // Outside the block above, so that an Install after an Uninstall makes the wrapper the default
    // again.
    sqlite3_vfs_register(&g_vfs, 1);
}

void FaultVfs::Uninstall() {
    Clear();
    // Only the default changes; the wrapper stays registered, and connections opened through it
    // keep working.
    if (g_real) sqlite3_vfs_register(g_real, 1);
}

void FaultVfs::Clear() {
    writeFault = 0;
    writeErrno = 0;
    openFault = 0;
    openErrno = 0;
    openFaultWritesOnly = false;
    readFault = 0;
    // The count starts over as well, so a test has to read it before clearing.
    refused = 0;
}

}  // namespace testing_support
