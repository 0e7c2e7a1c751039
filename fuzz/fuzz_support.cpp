/*
 * Gives the fuzz targets a scratch folder, a record of shown messages, repeatable test bytes and
 * checks for what a run leaves behind. One folder and one message list serve the whole process, so
 * BeginInput has to run first for an input: it empties both and hands out the folder's path.
 * ReadFileShape then turns input bytes into a description of a file, and MakeFile puts it on disk
 * with content from CycleInto. Afterwards the target can look at the messages, the folder's
 * entries and the open descriptors.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The folder that every input of the process works in, removed when the process ends.
class WorkFolder
{
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "trelk-fuzz-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable buffer, and pattern holds
        // the real name only after success.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~WorkFolder()
    {
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would terminate the process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still used it.
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const std::string &path() const { return path_; }

    // Removes the contents but keeps the folder, so path() stays valid from one input to the next.
    void empty() const
    {
        for (const auto &entry : fs::directory_iterator(path_))
            fs::remove_all(entry.path());
    }

private:
    std::string path_;
};

std::vector<MessageRequest> &messages()
{
    static std::vector<MessageRequest> shown;
    return shown;
}

const WorkFolder &workFolder()
{
    static const WorkFolder folder;
    return folder;
}

} // namespace

void FuzzCheckFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    // abort skips static destructors, so the work folder stays on disk after a failed check.
    std::abort();
}

void CycleInto(ByteSpan source, std::size_t offset, std::span<std::uint8_t> out)
{
    if (source.empty()) {
        std::fill(out.begin(), out.end(), 0);
        return;
    }
    // One round, then the bytes made so far doubled until there are enough.
    const std::size_t round = std::min(source.size(), out.size());
    for (std::size_t i = 0; i < round; ++i)
        out[i] = source[(offset + i) % source.size()];
    // The copied part and its target never overlap. With 3 source bytes and 8 wanted, round is 3,
    // then 3 more are copied, then the last 2. An empty out gives round 0 and skips the loop.
    for (std::size_t made = round; made < out.size(); made *= 2)
        std::copy_n(out.begin(), std::min(made, out.size() - made),
                    out.begin() + static_cast<std::ptrdiff_t>(made));
}

Bytes CycledBytes(ByteSpan source, std::size_t offset, std::size_t count)
{
    Bytes bytes(count);
    CycleInto(source, offset, bytes);
    return bytes;
}

// The low three bits of the first byte pick the shape and bit 3 the lower-case name: 0x0A gives
// exactSize + 1 in lower case. exactSize must be at least 1, or case 1 wraps around.
FileShape ReadFileShape(InputReader &input, std::size_t exactSize)
{
    const std::uint8_t choice = input.byte();
    FileShape shape;
    shape.lowerCase = (choice & 8) != 0;
    switch (choice % 8) {
    case 0:
        shape.size = exactSize;
        break;
    case 1:
        shape.size = exactSize - 1;
        break;
    case 2:
        shape.size = exactSize + 1;
        break;
    case 3:
        shape.size = 0;
        break;
    case 4:
        shape.kind = FileShape::Missing;
        break;
    case 5:
        shape.kind = FileShape::Folder;
        break;
    case 6:
        shape.size = 3 * exactSize + 5;
        break;
    default: {
        // Read in its own statement because the operands of | have no fixed order of evaluation;
        // the high byte must come first.
        const std::size_t high = input.byte();
        shape.size = high << 8 | input.byte();
        break;
    }
    }
    return shape;
}

std::string MakeFile(const std::string &path, const FileShape &shape, ByteSpan content,
                     std::size_t offset)
{
    std::string made = path;
    if (shape.lowerCase && shape.kind != FileShape::Missing) {
        // Only the name after the last slash changes. Without a slash, npos + 1 wraps to 0 and the
        // whole string is converted.
        const auto slash = made.rfind('/');
        std::transform(made.begin() + static_cast<std::ptrdiff_t>(slash + 1), made.end(),
                       made.begin() + static_cast<std::ptrdiff_t>(slash + 1),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    }
    if (shape.kind == FileShape::Folder) {
        fs::create_directory(made);
    } else if (shape.kind == FileShape::Sized) {
        const Bytes bytes = CycledBytes(content, offset, shape.size);
        std::ofstream out(made, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + made);
    }
    // Differs from path when the name was lowered, so callers need this result to find the file.
    return made;
}

const std::string &BeginInput()
{
    const WorkFolder &folder = workFolder();
    // The static's initializer installs the handler once per process, on the first input.
    static const bool ready = [] {
        SetMessageHandler([](const MessageRequest &request) { messages().push_back(request); });
        return true;
    }();
    (void)ready;
    folder.empty();
    messages().clear();
    return folder.path();
}

const std::vector<MessageRequest> &ShownMessages()
{
    return messages();
}

bool DescriptorLeaked()
{
    // Only what the code under test opens counts: the files of the work folder (a temporary
    // file unlinked in it included) and the folder itself. The fuzzer's own descriptors, such
    // as the pipes of the symbolizer that names a newly covered function, do not.
    static const std::string folder = fs::canonical(workFolder().path()).string();
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone; // the iterator's own descriptor is closed by now
        const std::string target = fs::read_symlink(entry.path(), gone).string();
        // The character after the prefix must be a slash, or a sibling folder whose name merely
        // starts the same would count.
        if (!gone && target.starts_with(folder) &&
            (target.size() == folder.size() || target[folder.size()] == '/'))
            return true;
    }
    return false;
}

Bytes ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same result as an empty one.
    if (!in)
        return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}
