// The file watch: a thread waits on ReadDirectoryChangesW for the folders of the watched
// files and tells a hidden window of the GUI thread when one of the files changed, was made,
// renamed or removed; the window's timer gives OnChange once they have been quiet.

#include "controls/file_watch.h"
#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

#include <map>
#include <thread>

using namespace Win32Controls;

namespace {

constexpr UINT ChangedMessage = WM_APP + 17;
constexpr UINT_PTR SettleTimer = 1;

/// One watched folder and the names of the files watched in it.
struct Folder
{
    // The system writes into overlapped and buffer while a read is pending, so a Folder must not
    // move in memory; the map therefore holds it by pointer. The buffer is aligned as
    // ReadDirectoryChangesW demands.
    std::wstring path;
    std::vector<std::wstring> names;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) unsigned char buffer[16384];
};

bool sameName(const std::wstring &a, const wchar_t *b, int length)
{
    // Ignores case, as Windows file names do. The length is passed because names in a change
    // record have no terminating null.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, length, TRUE) ==
           CSTR_EQUAL;
}

/// Whether a batch of changes of folder names one of its files; a batch lost to an overflow
/// counts as one.
bool concernsFiles(const Folder &folder, DWORD bytes)
{
    if (bytes == 0)
        return true;
    const unsigned char *at = folder.buffer;
    while (true) {
        const auto *entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(at);
        // The record counts bytes: 16 bytes are a name of 8 characters.
        const int length = static_cast<int>(entry->FileNameLength / sizeof(wchar_t));
        for (const std::wstring &name : folder.names) {
            if (sameName(name, entry->FileName, length))
                return true;
        }
        if (entry->NextEntryOffset == 0)
            return false;
        // The offset counts from the start of the current record, not of the buffer.
        at += entry->NextEntryOffset;
    }
}

bool listen(Folder &folder)
{
    // Starts one asynchronous read, which ends with a single batch and signals the event in
    // overlapped; it has to be called again for the next batch. Subfolders are left out.
    return ReadDirectoryChangesW(folder.handle, folder.buffer, sizeof folder.buffer, FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                     FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                     FILE_NOTIFY_CHANGE_CREATION,
                                 nullptr, &folder.overlapped, nullptr) != FALSE;
}

} // namespace

// Shared by the GUI thread and the worker without a lock: the map of folders changes only while no
// worker runs, and the worker reaches the GUI thread only through messages to the window.
struct TFileWatch::Native
{
    explicit Native(TFileWatch &watch)
        : handler([&watch, this](UINT message, WPARAM wParam, LPARAM) {
            if (message == ChangedMessage) {
                // A message from an earlier worker may still be queued after a new Watch: it
                // carries 1 when generation is already 2, and is dropped. Setting a running timer
                // starts it afresh, so a burst of changes ends in one OnChange.
                if (wParam == generation)
                    SetTimer(window, SettleTimer, SettleMilliseconds, nullptr);
                return true;
            }
            if (message == WM_TIMER && wParam == SettleTimer) {
                // Window timers repeat until killed. This comes before the callback, so that a
                // timer set by a Retry inside OnChange survives.
                KillTimer(window, SettleTimer);
                if (watch.OnChange)
                    watch.OnChange();
                return true;
            }
            return false;
        })
        , window(MakeHiddenWindow(&handler))
    {}

    ~Native()
    {
        // The worker posts to the window, so it has to end before the window is destroyed.
        stop();
        DestroyWindow(window);
    }

    void stop()
    {
        if (!worker.joinable())
            return;
        SetEvent(stopEvent);
        worker.join();
        CloseHandle(stopEvent);
        for (auto &[path, folder] : folders) {
            CancelIo(folder->handle);
            CloseHandle(folder->handle);
            CloseHandle(folder->overlapped.hEvent);
        }
        folders.clear();
    }

    void run(WPARAM runGeneration)
    {
        // The stop event comes first, so the folder of event i is waiting[i - 1]: with two
        // folders, waking on 2 means waiting[1]. When several are signalled the lowest index is
        // reported, so a stop goes ahead of changes.
        std::vector<HANDLE> events{stopEvent};
        std::vector<Folder *> waiting;
        for (auto &[path, folder] : folders) {
            events.push_back(folder->overlapped.hEvent);
            waiting.push_back(folder.get());
        }
        while (true) {
            const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(events.size()),
                                                      events.data(), FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0 || woke >= WAIT_OBJECT_0 + events.size())
                return;
            Folder &folder = *waiting[woke - WAIT_OBJECT_0 - 1];
            DWORD bytes = 0;
            const bool got =
                GetOverlappedResult(folder.handle, &folder.overlapped, &bytes, FALSE) != FALSE;
            // A batch whose result cannot be had counts as a change, as nothing tells which files
            // it named.
            if (!got || concernsFiles(folder, bytes))
                PostMessageW(window, ChangedMessage, runGeneration, 0);
            // Listening again reuses the buffer, so it must follow the reading of the batch.
            if (!listen(folder))
                return;
        }
    }

    std::function<bool(UINT, WPARAM, LPARAM)> handler;
    HWND window;
    WPARAM generation = 0;
    std::map<std::wstring, std::unique_ptr<Folder>> folders;
    HANDLE stopEvent = nullptr;
    std::thread worker;
};

TFileWatch::TFileWatch()
    : native_(std::make_unique<Native>(*this))
{}

TFileWatch::~TFileWatch() = default;

void TFileWatch::Watch(const std::vector<std::string> &files)
{
    Native &native = *native_;
    // Ends the old worker before the folders it uses are touched.
    native.stop();
    ++native.generation;
    // A timer still running for the earlier files would otherwise call OnChange for the new ones.
    KillTimer(native.window, SettleTimer);
    for (const std::string &file : files) {
        const std::wstring path = SystemPath(file);
        const std::size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos)
            continue;
        // The separator stays with the folder, so "C:\a.fnt" splits into the root "C:\" and
        // "a.fnt". Files of the same folder share one entry and one handle.
        std::wstring folderPath = path.substr(0, slash + 1);
        auto &folder = native.folders[folderPath];
        if (!folder) {
            folder = std::make_unique<Folder>();
            folder->path = folderPath;
        }
        folder->names.push_back(path.substr(slash + 1));
    }
    for (auto it = native.folders.begin(); it != native.folders.end();) {
        Folder &folder = *it->second;
        // Opening a folder needs the backup flag, and the overlapped flag makes its reads
        // asynchronous. Full sharing lets other programs go on writing, renaming and deleting
        // there.
        folder.handle =
            CreateFileW(folder.path.c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        // Resets itself when the wait returns, ready for the next batch.
        folder.overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (folder.handle == INVALID_HANDLE_VALUE || !listen(folder)) {
            // A folder that cannot be watched (gone, no access) is not watched.
            if (folder.handle != INVALID_HANDLE_VALUE)
                CloseHandle(folder.handle);
            CloseHandle(folder.overlapped.hEvent);
            it = native.folders.erase(it);
        } else {
            ++it;
        }
    }
    if (native.folders.empty())
        return;
    // Stays signalled once set, so the worker sees it even if it is busy with a batch at that
    // moment.
    native.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The generation is copied, so this worker keeps its own number when a later Watch counts on.
    native.worker =
        std::thread([&native, generation = native.generation] { native.run(generation); });
}

void TFileWatch::Retry()
{
    // Uses the same timer as a change, so OnChange follows after the same quiet time, and a change
    // in the meantime puts it off again.
    SetTimer(native_->window, SettleTimer, SettleMilliseconds, nullptr);
}
