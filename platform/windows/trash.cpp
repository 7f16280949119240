#include "platform/trash.h"

#include <map>
#include <memory>

#include "platform/filesystem.h"
#include "platform/windows/win32.h"

// After the system header they need.
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace korvane::platform {

namespace {

// The path as the shell takes it: full, and shorter than MAX_PATH (the shell takes no \\?\ form).
// Past MAX_PATH its folders go by their short (8.3) names, where the volume keeps them; the file
// keeps its own name, which the bin gives back on a restore. Empty when that is still too long.
std::wstring ShellPath(const std::string& path) {
    std::wstring full = win32::FullWidePath(path);
    if (full.size() < MAX_PATH)
        return full;
    const std::size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return {};
    const std::wstring folder = win32::SystemPath(win32::Utf8(full.substr(0, slash)));
    const DWORD size = ::GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring shortFolder(size, L'\0');
    const DWORD n = ::GetShortPathNameW(folder.c_str(), shortFolder.data(), size);
    if (n == 0 || n >= size)
        return {};
    shortFolder.resize(n);
    if (shortFolder.rfind(L"\\\\?\\UNC\\", 0) == 0)
        shortFolder = L"\\\\" + shortFolder.substr(8);
    else if (shortFolder.rfind(L"\\\\?\\", 0) == 0)
        shortFolder.erase(0, 4);
    std::wstring shorter = shortFolder + full.substr(slash);
    return shorter.size() < MAX_PATH ? shorter : std::wstring();
}

// A COM interface pointer that lets go of its object.
template <typename T>
class Com {
  public:
    Com() = default;
    ~Com() {
        if (p_ != nullptr)
            p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// An item list the shell allocated, freed with it.
struct ShellFree {
    void operator()(ITEMIDLIST* list) const { ::CoTaskMemFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ShellFree>;

// COM for the calls of one function, on whatever thread (Qt's window thread has it already).
class ComScope {
  public:
    ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (ok_)
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    bool ok_;
};

// The Recycle Bin as a shell folder with its columns; false when the shell has none.
bool OpenBin(Com<IShellFolder2>& bin) {
    Com<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.put())))
        return false;
    ITEMIDLIST* place = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &place)))
        return false;
    const ItemList owned(place);
    return SUCCEEDED(desktop->BindToObject(place, nullptr, IID_IShellFolder2, bin.put_void()));
}

// The text the bin shows in a column for an item (0: its name).
std::wstring ColumnText(IShellFolder2* bin, const ITEMIDLIST* item, UINT column) {
    SHELLDETAILS shown{};
    if (FAILED(bin->GetDetailsOf(item, column, &shown)))
        return {};
    wchar_t* text = nullptr;
    if (FAILED(::StrRetToStrW(&shown.str, item, &text)) || text == nullptr)
        return {};
    std::wstring result(text);
    ::CoTaskMemFree(text);
    return result;
}

// What tells an item of the bin from the others, as the bin shows it: its name, where it came
// from, when it was deleted and its size. (The item lists themselves are no identity: Wine's
// differ from one enumeration to the next.)
std::string Identity(IShellFolder2* bin, const ITEMIDLIST* item) {
    std::wstring identity;
    for (UINT column = 0; column < 4; ++column)
        identity += ColumnText(bin, item, column) + L'\n';
    return win32::Utf8(identity);
}

// Calls visit(item) for each item of the bin, until it answers true.
template <typename Visit>
void EachItem(IShellFolder2* bin, Visit visit) {
    Com<IEnumIDList> items;
    if (bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                         items.put()) != S_OK) {
        return;
    }
    ITEMIDLIST* item = nullptr;
    while (items->Next(1, &item, nullptr) == S_OK) {
        const ItemList owned(item);
        if (visit(item))
            return;
    }
}

// The identities of the bin's items that bear the file's name (the bin may show it without its
// extension), each with how many items have it.
std::map<std::string, int> ItemsNamed(IShellFolder2* bin, const std::wstring& name) {
    const std::wstring stem = name.substr(0, name.find_last_of(L'.'));
    std::map<std::string, int> found;
    EachItem(bin, [&](const ITEMIDLIST* item) {
        const std::wstring shown = ColumnText(bin, item, 0);
        if (::lstrcmpiW(shown.c_str(), name.c_str()) == 0 ||
            ::lstrcmpiW(shown.c_str(), stem.c_str()) == 0) {
            ++found[Identity(bin, item)];
        }
        return false;
    });
    return found;
}

// The command of an item's menu in the bin that puts it back: the one whose verb is "undelete";
// where the shell names no verbs at all (Wine), its first, which is Restore there. -1: none.
int RestoreCommand(IContextMenu* menu, HMENU items) {
    const int count = ::GetMenuItemCount(items);
    bool verbsTold = false;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(items, i);
        if (id == static_cast<UINT>(-1) || id == 0)
            continue;
        const int offset = static_cast<int>(id) - 1;
        if (first < 0)
            first = offset;
        wchar_t verb[64] = {};
        if (SUCCEEDED(menu->GetCommandString(static_cast<UINT_PTR>(offset), GCS_VERBW, nullptr,
                                             reinterpret_cast<char*>(verb), 64))) {
            verbsTold = true;
            if (::lstrcmpiW(verb, L"undelete") == 0)
                return offset;
        }
    }
    return verbsTold ? -1 : first;
}

}  // namespace

TrashResult MoveToTrash(const std::string& path) {
    // The recycle bin keeps where a file came from only for a full path. The list of names ends
    // with two NULs: the string's own and its terminator.
    std::wstring from = ShellPath(path);
    if (from.empty())
        return {std::nullopt, "the path is too long for the Recycle Bin: " + path};
    const std::wstring name = from.substr(from.find_last_of(L'\\') + 1);
    // The shell reads such a name as the device's, and would ask to delete that for good.
    if (win32::IsDeviceName(name)) {
        return {std::nullopt, "the Recycle Bin cannot take a file named as a device (" +
                                  win32::Utf8(name) + "); rename it to delete it"};
    }
    const ComScope com;
    Com<IShellFolder2> bin;
    const bool binOpen = OpenBin(bin);
    const std::map<std::string, int> before =
        binOpen ? ItemsNamed(bin.get(), name) : std::map<std::string, int>();
    // The file itself, by its identity: a twin whose name differs in case only (made on Linux)
    // is another file, and stays.
    const FileStamp file = StampOf(path);
    const auto stillThere = [&path, &file] {
        const FileStamp now = StampOf(path);
        return now.exists && now.device == file.device && now.inode == file.inode;
    };
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Where the bin cannot take the file (a share, many memory cards, a file larger than the bin)
    // the shell would delete it for good without a word. With the nuke warning it asks first,
    // saying so; a No leaves the file in place.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING;
    const int result = ::SHFileOperationW(&operation);
    if (operation.fAnyOperationsAborted)
        return {std::nullopt, "the Recycle Bin cannot take " + path + "; it stays where it is"};
    if (result != 0 || stillThere())
        return {std::nullopt, "the Recycle Bin did not take " + path};
    // The item the bin made of it: the one of its name that was not there before. Its identity
    // is what an undo asks the bin to put back, never another of the name; where two new ones
    // (or an older one) share it, which is ours cannot be told, and the undo says so.
    TrashedFile place{path, {}, {}, {}};
    place.forGood = !binOpen;  // (a bin that cannot be opened gives nothing back)
    if (binOpen) {
        int added = 0;
        for (const auto& [identity, count] : ItemsNamed(bin.get(), name)) {
            const auto old = before.find(identity);
            const int earlier = old == before.end() ? 0 : old->second;
            if (count > earlier) {
                added += count - earlier;
                place.info = earlier == 0 && count == 1 ? identity : std::string();
            }
        }
        if (added != 1)
            place.info.clear();
        // Gone, and no new item in the bin: the shell asked whether to delete it for good, and
        // the answer was yes.
        place.forGood = added == 0;
    }
    return {std::move(place), {}};
}

std::optional<std::string> RestoreFromTrash(const TrashedFile& place) {
    if (place.info.empty())
        return "the Recycle Bin does not tell where " + place.original + " went";
    const ComScope com;
    Com<IShellFolder2> bin;
    if (!OpenBin(bin))
        return "the Recycle Bin cannot be opened";
    bool restored = false;
    bool found = false;
    int matching = 0;
    EachItem(bin.get(), [&](const ITEMIDLIST* item) {
        matching += Identity(bin.get(), item) == place.info ? 1 : 0;
        return matching > 1;
    });
    if (matching == 0)
        return "the Recycle Bin no longer holds " + place.original;
    if (matching > 1)
        return "the Recycle Bin holds more than one " + place.original +
               ": which is ours is unknown";
    EachItem(bin.get(), [&](const ITEMIDLIST* item) {
        if (Identity(bin.get(), item) != place.info)
            return false;
        found = true;
        Com<IContextMenu> menu;
        LPCITEMIDLIST items[] = {item};
        if (FAILED(bin->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr,
                                      menu.put_void()))) {
            return true;
        }
        const HMENU popup = ::CreatePopupMenu();
        if (popup == nullptr)
            return true;
        if (SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL))) {
            const int command = RestoreCommand(menu.operator->(), popup);
            if (command >= 0) {
                CMINVOKECOMMANDINFO invoke{};
                invoke.cbSize = sizeof invoke;
                invoke.fMask = CMIC_MASK_FLAG_NO_UI;
                invoke.lpVerb = MAKEINTRESOURCEA(command);
                invoke.nShow = SW_SHOWNORMAL;
                restored = SUCCEEDED(menu->InvokeCommand(&invoke));
            }
        }
        ::DestroyMenu(popup);
        return true;
    });
    if (!found)
        return "the Recycle Bin no longer holds " + place.original;
    if (!restored || !PathExists(place.original))
        return "the Recycle Bin did not give back " + place.original;
    return std::nullopt;
}

}  // namespace korvane::platform
